#pragma once

#include <QtGlobal>

namespace engine {

// A saved row position of a table. An empty bookmark names no row.
struct Bookmark {
    qint64 rowId = -1;
    bool isEmpty() const { return rowId < 0; }
    bool operator==(const Bookmark&) const = default;
};

}  // namespace engine
