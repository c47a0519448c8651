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
    stepTaken_ = false;
    read_ = firstRow ? std::move(read) : Reader();
}

void VisibleRows::clear()
{
    read_ = nullptr;
    firstRow_.reset();
    rows_.clear();
}

bool VisibleRows::stepWithoutReading()
{
    if (!read_ || stepTaken_)
        return false;
    stepTaken_ = true;
    return true;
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
    // A read that fails throws and keeps the reader: the rows stay as they were (not read,
    // the first one known) and the next use reads them again.
    rows_.assign(read_());
    read_ = nullptr;
}

int VisibleRows::size() const
{
    read();
    return rows_.size();
}

qint64 VisibleRows::at(int position) const
{
    read();
    if (position < 0 || position >= rows_.size())
        throw EngineError(QStringLiteral("No current record"));  // a position is never used off the rows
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
