#pragma once

#include <QVariantList>
#include <deque>
#include <unordered_map>

namespace engine {

// The values of the rows read lately: those a grid repaints and those read ahead of the
// cursor, so that each row is read from the table file once per user action. They are
// forgotten when control returns to the event loop, since between user actions another
// program may change them, and when the table's rows change (clear()). Holds a bounded
// number of rows; the oldest go first.
class RowCache {
public:
    explicit RowCache(size_t capacity = 256) : capacity_(capacity) {}

    const QVariantList* find(qint64 rowId) const;
    const QVariantList& put(qint64 rowId, QVariantList values);
    void clear();
    // The user action going on: it changes when control returns to the event loop.
    static quint64 userAction();

private:
    void forgetEarlierActions() const;

    size_t capacity_;
    mutable quint64 action_ = 0;  // the user action the rows were read in
    mutable std::unordered_map<qint64, QVariantList> rows_;
    mutable std::deque<qint64> arrival_;
};

}  // namespace engine
