#include "editor/Unit7.h"

#include "data/Unit2.h"
#include "text/IntegerReading.h"

#include <QLineEdit>
#include <QScrollBar>
#include <vector>

// The two stock buttons and the jump to a medicine. The stock buttons cut the stock table
// loose from the medicines for the rest of the run, so they see every stock row.

namespace {

QString stockLine(engine::Table& stock)
{
    return QStringLiteral("Id= %1  Остаток= %2")
        .arg(stock.fieldByName(QStringLiteral("Lek_id")).asInteger())
        .arg(stock.fieldByName(QStringLiteral("Ostatok")).asInteger());
}

void unlinkStock(engine::Table& stock)
{
    stock.setMasterFields(QString());
    stock.setMasterSource(nullptr);
}

}  // namespace

// The list is built as one text and set once: appending line by line to the shown box
// lays it out again for every line. The rows are read in the order they are stored (one
// pass over the file at any size), each into its place in the list.
void TForm7::btnShowOstatClick()
{
    engine::Table& stock = DataModule2->tabSklad;
    Memo1->clear();
    unlinkStock(stock);
    if (!stock.isActive())
        stock.open();
    const engine::Field lekId = stock.fieldByName(QStringLiteral("Lek_id"));
    const engine::Field quantity = stock.fieldByName(QStringLiteral("Ostatok"));
    stock.first();
    const int count = stock.recordCount();
    std::vector<qint32> ids(static_cast<size_t>(count)), onHand(static_cast<size_t>(count));
    std::vector<bool> read(static_cast<size_t>(count));
    stock.readVisibleRows({lekId.index(), quantity.index()}, [&](int position, const QVariantList& values) {
        ids[size_t(position)] = values[0].toInt();
        onHand[size_t(position)] = values[1].toInt();  // null: 0
        read[size_t(position)] = true;
    });
    const QString idLabel = QStringLiteral("Id= ");
    const QString quantityLabel = QStringLiteral("  Остаток= ");
    QString text;
    text.reserve(qsizetype(count) * 26);
    // What was read before a failure shows, as it would have line by line.
    const auto show = [&] {
        Memo1->setPlainText(text);
        QScrollBar* scrollBar = Memo1->verticalScrollBar();
        scrollBar->setValue(scrollBar->maximum());  // the end of the list, as appending left it
    };
    try {
        for (int position = 0; position < count; ++position) {
            const size_t at = size_t(position);
            if (!read[at]) {  // the cursor visits it, so that its error is reported as before
                stock.setRecNo(position + 1);
                ids[at] = lekId.value().toInt();
                onHand[at] = quantity.value().toInt();
            }
            if (!text.isEmpty())
                text += u'\n';
            text += idLabel;
            text += QString::number(ids[at]);
            text += quantityLabel;
            text += QString::number(onHand[at]);
        }
    } catch (...) {
        show();
        throw;
    }
    stock.close();
    show();
}

void TForm7::btnFind0Click()
{
    engine::Table& stock = DataModule2->tabSklad;
    Memo1->clear();
    unlinkStock(stock);
    if (!stock.isActive())
        stock.open();
    const int quantity = text::strToInt(edFind->text());
    if (stock.locate(QStringLiteral("Ostatok"), quantity))
        Memo1->appendPlainText(stockLine(stock));
}

void TForm7::btnGoRecNoClick()
{
    const int lekId = text::strToInt(edGORec->text());
    const bool found = DataModule2->tabLekar.findKey({lekId});
    showStatus(found ? QStringLiteral("  Нашел ! Ура !") : QStringLiteral("  Нет такого лекарства"));
}
