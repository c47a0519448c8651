#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

namespace engine {

// The row ids of a table's visible rows in their order; positions are indexes into it.
// The reverse lookup (row id -> position) is built on first use, kept up to date by erase()
// and dropped when the list is replaced, so moving by position never pays for it. Memory: 8 bytes per row, plus 16
// while the reverse lookup exists.
class RowOrder {
public:
    void assign(std::vector<qint64> ids);
    void clear();
    void erase(int position);

    int size() const { return int(ids_.size()); }
    bool empty() const { return ids_.empty(); }
    qint64 at(int position) const { return ids_[size_t(position)]; }

    // Through the reverse lookup: O(log n) once it is built.
    std::optional<int> positionOf(qint64 rowId) const;
    // A plain scan, for a single lookup right after the list was re-read (cheaper than
    // building the reverse lookup).
    std::optional<int> scanFor(qint64 rowId) const;

private:
    struct Entry {
        qint64 rowId;
        int position;
    };
    void dropReverse();

    std::vector<qint64> ids_;
    mutable std::vector<Entry> byRowId_;
    mutable bool reverseBuilt_ = false;
};

}  // namespace engine
