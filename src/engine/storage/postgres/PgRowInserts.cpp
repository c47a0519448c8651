#include "PgRowInserts.h"

#include "PgCatalog.h"
#include "PgError.h"
#include "PgLayout.h"
#include "PgStoreConnection.h"

#include <algorithm>
#include <exception>

namespace engine {

namespace {

// The server takes at most 65535 parameters a statement; far fewer keep a statement's text
// and its plan small.
constexpr std::size_t kMaxParams = 30000;
constexpr std::size_t kMaxRows = 500;

void insertRange(PgStoreConnection& connection, const PgLayout& layout, const std::vector<QVariantList>& rows,
                 std::size_t from, std::size_t to, std::size_t fullBatch)
{
    if (from >= to)
        return;
    PgParams params;
    for (std::size_t i = from; i < to; ++i)
        layout.insertParams(params, rows[i]);
    // Full batches share one prepared statement; a shorter one is planned once.
    if (to - from == fullBatch)
        connection.runOnTable(layout.serverOid(), layout.insertManySql(int(to - from)), params);
    else
        connection.run(layout.insertManySql(int(to - from)), params, false);
}

// A lost connection, or a change counter that cannot count on: no row's fault.
bool noRowsFault(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PgError& pgError) {
        return pgError.isConnectionLost() || PgCatalog::counterOverflowed(pgError);
    } catch (...) {
        return false;
    }
}

}  // namespace

void insertRowsInBatches(PgStoreConnection& connection, const PgLayout& layout, const std::vector<QVariantList>& rows,
                         std::size_t* failedRow, bool keepBefore)
{
    const std::size_t batch = std::clamp<std::size_t>(kMaxParams / std::size_t(layout.insertParamCount()), 1, kMaxRows);
    const QString savepoint = QStringLiteral("lorvak_rows");
    for (std::size_t start = 0; start < rows.size(); start += batch) {
        const std::size_t end = std::min(rows.size(), start + batch);
        connection.run(QStringLiteral("SAVEPOINT ") + savepoint);
        try {
            insertRange(connection, layout, rows, start, end, batch);
        } catch (const EngineError&) {
            if (noRowsFault(std::current_exception()))
                throw;
            // Which row: the batch undone, then its rows one by one up to the one refused.
            const std::exception_ptr batchError = std::current_exception();
            connection.run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            std::size_t failing = end;
            std::exception_ptr rowError;
            for (std::size_t i = start; i < end && !rowError; ++i) {
                try {
                    insertRange(connection, layout, rows, i, i + 1, 1);
                } catch (const EngineError&) {
                    failing = i;
                    rowError = std::current_exception();
                }
            }
            if (!rowError)  // refused as a batch only (nothing a row holds): the batch's error
                std::rethrow_exception(batchError);
            if (noRowsFault(rowError))
                std::rethrow_exception(rowError);
            if (failedRow)
                *failedRow = failing;
            if (keepBefore) {
                connection.run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
                insertRange(connection, layout, rows, start, failing, batch);
            }
            std::rethrow_exception(rowError);
        }
        connection.run(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
    }
}

}  // namespace engine
