#include "editor/Unit7.h"

#include "data/Unit2.h"
#include "text/IntegerReading.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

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
// lays it out again for every line.
void TForm7::btnShowOstatClick()
{
    engine::Table& stock = DataModule2->tabSklad;
    Memo1->clear();
    unlinkStock(stock);
    if (!stock.isActive())
        stock.open();
    const engine::Field lekId = stock.fieldByName(QStringLiteral("Lek_id"));
    const engine::Field quantity = stock.fieldByName(QStringLiteral("Ostatok"));
    const QString idLabel = QStringLiteral("Id= ");
    const QString quantityLabel = QStringLiteral("  Остаток= ");
    QString text;
    text.reserve(stock.recordCount() * 26);
    // What was read before a failure shows, as it would have line by line.
    const auto show = [&] {
        Memo1->setPlainText(text);
        QScrollBar* scrollBar = Memo1->verticalScrollBar();
        scrollBar->setValue(scrollBar->maximum());  // the end of the list, as appending left it
    };
    // Rows are read where they stand, without moving the cursor through them (a move costs
    // more than the read); a row that cannot be read that way is visited, so that its error
    // is reported as before.
    try {
        stock.first();
        const int count = stock.recordCount();
        for (int position = 0; position < count; ++position) {
            QVariant id = stock.valueAt(position, lekId.index());
            QVariant onHand = stock.valueAt(position, quantity.index());
            if (id.isNull()) {  // a required field: the row was not read
                stock.setRecNo(position + 1);
                id = lekId.value();
                onHand = quantity.value();
            }
            if (!text.isEmpty())
                text += u'\n';
            text += idLabel;
            text += QString::number(id.toInt());
            text += quantityLabel;
            text += QString::number(onHand.toInt());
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
