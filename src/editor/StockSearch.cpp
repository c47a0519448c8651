#include "editor/Unit7.h"

#include "data/Unit2.h"
#include "text/IntegerReading.h"

#include <QLineEdit>
#include <QPlainTextEdit>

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

void TForm7::btnShowOstatClick()
{
    engine::Table& stock = DataModule2->tabSklad;
    Memo1->clear();
    unlinkStock(stock);
    if (!stock.isActive())
        stock.open();
    stock.first();
    while (!stock.eof()) {
        Memo1->appendPlainText(stockLine(stock));
        stock.next();
    }
    stock.close();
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
