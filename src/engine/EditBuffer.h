#pragma once

#include <QVariant>
#include <QVariantList>
#include <utility>
#include <vector>

namespace engine {

// The pending change of a row: only the fields written since Edit or Insert began, in the
// order they were first written. An insertion also keeps the values the new row starts with.
class EditBuffer {
public:
    void beginEdit();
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
    std::vector<std::pair<int, QVariant>> changes_;
};

}  // namespace engine
