#pragma once

#include "RowOrder.h"

#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

namespace engine {

// The ordered row ids of a table's visible rows, read at once or on first use. An opening or
// an index switch that is followed only by a lookup, a field read or a close never reads
// them: until then only the first visible row is known (one indexed read), and whether there
// is one. Anything that needs more (a count, a position, a move through the rows) reads the
// whole list then, in one ordered pass. A list that cannot be read then throws the store's
// error and stays unread, never shown as no rows; the next use reads it again.
class VisibleRows {
public:
    using Reader = std::function<std::vector<qint64>()>;

    void assign(std::vector<qint64> ids);
    // `firstRow`: the first visible row, none when there is none.
    void assignLater(Reader read, std::optional<qint64> firstRow);
    void clear();

    // Whether the list itself has been read (never reads it).
    bool isRead() const { return !read_; }
    bool empty() const { return read_ ? !firstRow_.has_value() : rows_.empty(); }
    // The first visible row (never reads the list).
    std::optional<qint64> first() const;

    // Whether a move may go on without reading the list: once while it is unread (one step
    // from the first row, as a window showing its next row takes), so that a loop through the
    // rows reads it at its second step and then reads rows in blocks.
    bool stepWithoutReading();
    // Reads the list now when it has not been read (throwing the store's error).
    void readNow() const { read(); }
    // These read the list first when it has not been read.
    int size() const;
    qint64 at(int position) const;
    std::optional<int> positionOf(qint64 rowId) const;
    void insert(int position, qint64 rowId);
    void erase(int position);

private:
    void read() const;

    mutable Reader read_;
    std::optional<qint64> firstRow_;
    bool stepTaken_ = false;
    mutable RowOrder rows_;
};

}  // namespace engine
