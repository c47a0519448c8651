#pragma once

#include <QVariantList>
#include <deque>
#include <unordered_map>

namespace engine {

// The values of the rows read last, so that a grid repainting its visible rows reads each
// row from the table file once. Holds a bounded number of rows; the oldest go first.
class RowCache {
public:
    explicit RowCache(size_t capacity = 256) : capacity_(capacity) {}

    const QVariantList* find(qint64 rowId) const;
    const QVariantList& put(qint64 rowId, QVariantList values);
    void clear();

private:
    size_t capacity_;
    std::unordered_map<qint64, QVariantList> rows_;
    std::deque<qint64> arrival_;
};

}  // namespace engine
