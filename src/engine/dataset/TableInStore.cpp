#include "Table.h"

#include "EngineError.h"
#include "Database.h"
#include "FieldValue.h"
#include "StoreLocation.h"
#include "TableImpl.h"

#include <exception>
#include <utility>

// The table in its store: Exists, CreateTable, DeleteTable and BatchMove.

namespace engine {

bool Table::exists()
{
    if (isActive())
        return true;
    return connectedDatabase().store().exists(tableName_);
}

void Table::createTable()
{
    requireClosed();
    if (tableName_.isEmpty())
        fail(QStringLiteral("Missing table name"));
    connectedDatabase().store().create(tableName_, fieldDefs_, indexDefs_);
}

void Table::deleteTable()
{
    requireClosed();
    if (tableName_.isEmpty())
        fail(QStringLiteral("Missing table name"));
    connectedDatabase().store().remove(tableName_);
}

void Table::batchMove(Table& source, BatchMode mode)
{
    Q_UNUSED(mode);  // appending is the only mode
    const bool sourceWasOpen = source.isActive();
    const bool destinationWasOpen = isActive();
    source.open();
    std::exception_ptr failure;
    try {
        open();
        appendRowsOf(source);
    } catch (...) {
        failure = std::current_exception();
    }
    // What this operation opened it closes again, also after a failure.
    if (!destinationWasOpen)
        close();
    if (!sourceWasOpen)
        source.close();
    if (failure)
        std::rethrow_exception(failure);
}

// Every visible row of `source`, fields matched by position and checked against this
// table's layout, written in chunks (one transaction each). The first row that does not
// fit or cannot be stored stops the copy; the rows before it stay.
void Table::appendRowsOf(Table& source)
{
    source.checkBrowseMode();
    checkBrowseMode();
    const QList<FieldDef>& fields = d_->store->fields();
    constexpr size_t chunkSize = 1000;
    std::vector<QVariantList> chunk;
    bool appended = false;
    const auto flush = [&] {
        const std::vector<QVariantList> rows = std::exchange(chunk, {});
        appended = appended || !rows.empty();
        d_->store->insertRows(rows);
    };
    std::exception_ptr failure;
    try {
        for (int position = 0; position < source.d_->rows.size(); ++position) {
            const QVariantList values = source.d_->store->readRow(source.d_->rows.at(position));
            QVariantList row;
            for (int i = 0; i < fields.size(); ++i) {
                const QVariant value = FieldValue::checked(fields[i], i < values.size() ? values[i] : QVariant());
                if (fields[i].required && value.isNull())
                    throw EngineError(QStringLiteral("Field '%1' must have a value").arg(fields[i].name));
                row << value;
            }
            chunk.push_back(std::move(row));
            if (chunk.size() >= chunkSize)
                flush();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        flush();  // the rows before a failing one are kept
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (appended)
        refresh();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace engine
