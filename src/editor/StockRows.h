#pragma once

#include <QVariantList>
#include <optional>

namespace engine {
class Table;
}

// A medicine's row in the stock table, found by the medicine's id whatever medicine the
// stock table's link follows: the link is set aside during the call and put back after it.
// The stock table is opened when closed and is left closed, also after a failure. During
// the call it shows only that medicine's rows (a filter on the id, also put back after), so
// a call reads the one row by the key and not the whole table, at any size of it.

// The quantity on hand of the medicine's first stock row in index order (a null quantity
// reads as 0), or -1 when the medicine has none. With deleteIt that row is deleted.
int stockQuantity(engine::Table& stock, int lekId, bool deleteIt);

// Adds the medicine's stock row: its id, the other fields null.
void insertStockRow(engine::Table& stock, int lekId);

// The medicine's first stock row in index order, as a question shows it: its quantity (a
// null one reads as 0) and its values in field order. None when the medicine has none.
struct StockRow {
    int quantity = 0;
    QVariantList values;
    bool operator==(const StockRow&) const = default;
};
std::optional<StockRow> stockRowOf(engine::Table& stock, int lekId);

// Deletes the medicine's first stock row only while it still holds `shown` in every field;
// false, with nothing deleted, when another workstation changed or deleted it meanwhile.
bool deleteStockRowAsShown(engine::Table& stock, int lekId, const StockRow& shown);
