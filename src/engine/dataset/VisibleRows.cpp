/*
 * Answers questions about the visible rows while putting off the full read. `read_` doubles as the
 * state: while it is set, `firstRow_` is the one known row; once it is empty, `rows_` holds the
 * answer.
 */
#include "VisibleRows.h"

#include "EngineError.h"

namespace engine {

void VisibleRows::assign(std::vector<qint64> ids)
{
    read_ = nullptr;
    firstRow_.reset();
    rows_.assign(std::move(ids));
}

void VisibleRows::assignLater(Reader read, std::optional<qint64> firstRow)
{
    rows_.clear();
    firstRow_ = firstRow;
    // No first row means no rows at all, so the reader is dropped and the empty list counts as
    // read.
    read_ = firstRow ? std::move(read) : Reader();
}

void VisibleRows::clear()
{
    read_ = nullptr;
    firstRow_.reset();
    rows_.clear();
}

std::optional<qint64> VisibleRows::first() const
{
    if (read_)
        return firstRow_;
    return rows_.empty() ? std::nullopt : std::optional<qint64>(rows_.at(0));
}

void VisibleRows::read() const
{
    if (!read_)
        return;
    // Emptied before the call, so a failed read is not tried again.
    const Reader read = std::exchange(read_, nullptr);
    try {
        rows_.assign(read());
    } catch (const EngineError&) {
        rows_.clear();
    }
}

int VisibleRows::size() const
{
    read();
    return rows_.size();
}

qint64 VisibleRows::at(int position) const
{
    read();
    return rows_.at(position);
}

std::optional<int> VisibleRows::positionOf(qint64 rowId) const
{
    read();
    return rows_.positionOf(rowId);
}

void VisibleRows::insert(int position, qint64 rowId)
{
    read();
    rows_.insert(position, rowId);
}

void VisibleRows::erase(int position)
{
    read();
    rows_.erase(position);
}

}  // namespace engine
