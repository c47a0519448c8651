#pragma once

#include <QVariantList>
#include <cstddef>
#include <vector>

namespace engine {

class PgLayout;
class PgStoreConnection;

// Many rows inserted inside the caller's transaction, hundreds per statement, so that a batch
// move or a copy costs a round trip per few hundred rows, not per row; row ids follow the
// rows' order. When a row cannot be stored (a key violation), its batch is undone and tried
// row by row to find it: its position goes to `failedRow` (not for a lost connection or a
// change counter at its end, which are no row's fault), and with `keepBefore` the transaction is left holding every row before
// it; then the row's error is thrown.
void insertRowsInBatches(PgStoreConnection& connection, const PgLayout& layout, const std::vector<QVariantList>& rows,
                         std::size_t* failedRow, bool keepBefore);

}  // namespace engine
