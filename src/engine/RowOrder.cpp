/*
 * Holds the visible rows' ids in order and answers both ways: position to id by index, id to
 * position through a copy sorted by id. assign() and clear() drop that copy, positionOf() builds
 * it when needed, and erase() corrects it in place. scanFor() does not touch it.
 */
#include "RowOrder.h"

#include <algorithm>

namespace engine {

void RowOrder::assign(std::vector<qint64> ids)
{
    ids_ = std::move(ids);
    dropReverse();
}

void RowOrder::clear()
{
    ids_.clear();
    ids_.shrink_to_fit();
    dropReverse();
}

// A built reverse lookup is kept: one linear pass (like the erase itself) instead of the
// sort the next lookup after a Delete would otherwise pay.
void RowOrder::erase(int position)
{
    const qint64 rowId = ids_[size_t(position)];
    ids_.erase(ids_.begin() + position);
    if (!reverseBuilt_)
        return;
    const auto gone = std::lower_bound(byRowId_.begin(), byRowId_.end(), rowId,
                                       [](const Entry& entry, qint64 id) { return entry.rowId < id; });
    byRowId_.erase(gone);
    // Rows behind the erased one move up. With ids 30, 10, 20, erase(1) removes 10, so 20 goes
    // from position 2 to 1 and 30 stays at 0.
    for (Entry& entry : byRowId_) {
        if (entry.position > position)
            --entry.position;
    }
}

void RowOrder::dropReverse()
{
    byRowId_.clear();
    byRowId_.shrink_to_fit();
    reverseBuilt_ = false;
}

std::optional<int> RowOrder::positionOf(qint64 rowId) const
{
    if (!reverseBuilt_) {
        byRowId_.resize(ids_.size());
        for (size_t i = 0; i < ids_.size(); ++i)
            byRowId_[i] = {ids_[i], int(i)};
        std::sort(byRowId_.begin(), byRowId_.end(),
                  [](const Entry& a, const Entry& b) { return a.rowId < b.rowId; });
        reverseBuilt_ = true;
    }
    const auto found = std::lower_bound(byRowId_.begin(), byRowId_.end(), rowId,
                                        [](const Entry& entry, qint64 id) { return entry.rowId < id; });
    // lower_bound stops at the first id not below rowId, which may belong to another row.
    if (found == byRowId_.end() || found->rowId != rowId)
        return std::nullopt;
    return found->position;
}

std::optional<int> RowOrder::scanFor(qint64 rowId) const
{
    const auto found = std::find(ids_.begin(), ids_.end(), rowId);
    if (found == ids_.end())
        return std::nullopt;
    return int(found - ids_.begin());
}

}  // namespace engine
