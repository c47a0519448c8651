#include "editor/StockRows.h"

#include "engine/Table.h"

#include <QVariantList>

namespace {

// Runs `work` on the open, unlinked stock table; closes it and restores its link after.
template <typename Work>
auto onUnlinkedStock(engine::Table& stock, Work work)
{
    const QString linkFields = stock.masterFields();
    const auto restore = [&] {
        stock.close();
        stock.setMasterFields(linkFields);
    };
    try {
        stock.setMasterFields(QString());
        if (!stock.isActive())
            stock.open();
        auto result = work();
        restore();
        return result;
    } catch (...) {
        restore();
        throw;
    }
}

}  // namespace

int stockQuantity(engine::Table& stock, int lekId, bool deleteIt)
{
    return onUnlinkedStock(stock, [&] {
        if (!stock.findKey({lekId}))
            return -1;
        const int quantity = stock.fieldByName(QStringLiteral("Ostatok")).asInteger();
        if (deleteIt)
            stock.deleteRecord();
        return quantity;
    });
}

void insertStockRow(engine::Table& stock, int lekId)
{
    onUnlinkedStock(stock, [&] {
        stock.insertRecord({lekId, QVariant(), QVariant()});
        return true;
    });
}
