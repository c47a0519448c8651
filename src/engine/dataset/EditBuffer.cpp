/*
 * Keeps a row's pending change apart from the row itself. Each begin call wipes what an earlier
 * edit or insertion left, so the two never mix, and writes then gather as field and value pairs.
 */
#include "EditBuffer.h"

namespace engine {

void EditBuffer::beginEdit(QVariantList asRead)
{
    clear();
    asRead_ = std::move(asRead);
}

void EditBuffer::setAsRead(int field, const QVariant& value)
{
    if (field >= asRead_.size())
        asRead_.resize(field + 1);
    asRead_[field] = value;
}

void EditBuffer::beginInsert(QVariantList initial)
{
    clear();
    initial_ = std::move(initial);
}

void EditBuffer::clear()
{
    initial_.clear();
    asRead_.clear();
    changes_.clear();
}

void EditBuffer::set(int field, const QVariant& value)
{
    for (auto& change : changes_) {
        if (change.first == field) {
            // A rewrite keeps the field's first place: writing fields 2, 0, 2 leaves the order 2,
            // 0.
            change.second = value;
            return;
        }
    }
    changes_.emplace_back(field, value);
}

// The pointer leads into the change list, so a later set() or clear() can invalidate it.
const QVariant* EditBuffer::changed(int field) const
{
    for (const auto& change : changes_) {
        if (change.first == field)
            return &change.second;
    }
    return nullptr;
}

QVariant EditBuffer::insertValue(int field) const
{
    if (const QVariant* value = changed(field))
        return *value;
    return field < initial_.size() ? initial_[field] : QVariant();
}

QVariantList EditBuffer::insertValues() const
{
    QVariantList values = initial_;
    for (const auto& [field, value] : changes_)
        values[field] = value;
    return values;
}

}  // namespace engine
