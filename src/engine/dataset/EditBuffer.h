#pragma once

#include <QVariant>
#include <QVariantList>
#include <utility>
#include <vector>

namespace engine {

// The pending change of a row: only the fields written since Edit or Insert began, in the
// order they were first written. An edit also keeps the row as it was read when the edit
// began (so that a save can tell whether someone else changed it meanwhile); an insertion
// keeps the values the new row starts with.
class EditBuffer {
public:
    void beginEdit(QVariantList asRead);
    // The edited row's values, in field order, as read when the edit began (empty for an
    // insertion).
    const QVariantList& asRead() const { return asRead_; }
    // Takes the field as having held `value` when the edit began (what a window showed the
    // user earlier), in place of the value the edit read.
    void setAsRead(int field, const QVariant& value);
    void beginInsert(QVariantList initial);
    void clear();

    void set(int field, const QVariant& value);
    // The written value, or nullptr when the field was not written.
    const QVariant* changed(int field) const;
    const std::vector<std::pair<int, QVariant>>& changes() const { return changes_; }

    // The new row's value of a field, and all of them in field order.
    QVariant insertValue(int field) const;
    QVariantList insertValues() const;

private:
    QVariantList initial_;
    QVariantList asRead_;
    std::vector<std::pair<int, QVariant>> changes_;
};

}  // namespace engine
