/*
 * Keeps row values by id and evicts in order of arrival, not of last use.
 */
#include "RowCache.h"

namespace engine {

const QVariantList* RowCache::find(qint64 rowId) const
{
    const auto found = rows_.find(rowId);
    return found == rows_.end() ? nullptr : &found->second;
}

const QVariantList& RowCache::put(qint64 rowId, QVariantList values)
{
    // A replaced row keeps its place in arrival_, so no id is queued twice.
    if (const auto found = rows_.find(rowId); found != rows_.end()) {
        found->second = std::move(values);
        return found->second;
    }
    while (rows_.size() >= capacity_ && !arrival_.empty()) {
        rows_.erase(arrival_.front());
        arrival_.pop_front();
    }
    arrival_.push_back(rowId);
    return rows_.emplace(rowId, std::move(values)).first->second;
}

void RowCache::clear()
{
    rows_.clear();
    arrival_.clear();
}

}  // namespace engine
