#include "editor/StockRows.h"

#include "engine/dataset/EngineError.h"
#include "engine/dataset/Table.h"

#include <QVariantList>

namespace {

// Runs `work` on the open, unlinked stock table showing the medicine's rows only; closes it
// and restores its link and filter after.
template <typename Work>
auto onStockRowsOf(engine::Table& stock, int lekId, Work work)
{
    const QString linkFields = stock.masterFields();
    const QString filter = stock.filter();
    const bool filtered = stock.isFiltered();
    const auto restore = [&] {
        stock.close();
        stock.setFilter(filter);
        stock.setFiltered(filtered);
        stock.setMasterFields(linkFields);
    };
    try {
        // The filter first: on an open table each of these re-reads the rows, and with it on
        // that is a lookup by the key.
        stock.setFilter(QStringLiteral("Lek_id = %1").arg(lekId));
        stock.setFiltered(true);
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
    return onStockRowsOf(stock, lekId, [&] {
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
    onStockRowsOf(stock, lekId, [&] {
        stock.insertRecord({lekId, QVariant(), QVariant()});
        return true;
    });
}

std::optional<StockRow> stockRowOf(engine::Table& stock, int lekId)
{
    return onStockRowsOf(stock, lekId, [&]() -> std::optional<StockRow> {
        if (!stock.findKey({lekId}))
            return std::nullopt;
        return StockRow{stock.fieldByName(QStringLiteral("Ostatok")).asInteger(), stock.recordValues()};
    });
}

bool deleteStockRowAsShown(engine::Table& stock, int lekId, const StockRow& shown)
{
    return onStockRowsOf(stock, lekId, [&] {
        if (!stock.findKey({lekId}))
            return false;
        try {
            stock.deleteRecordAsSeen(shown.values);
        } catch (const engine::EngineError& error) {
            if (error.kind() != engine::EngineError::Kind::RecordChanged)
                throw;
            return false;
        }
        return true;
    });
}
