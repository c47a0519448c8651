#pragma once

#include <QStyledItemDelegate>

namespace controls {

// The cell editor of DBGrid: a line edit limited to the field's size. Enter writes the text
// and asks for the row to be saved; Esc drops the text and asks for the edit to be abandoned.
class FieldDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Writes only text the user changed.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Whether the field refused the text of the last setModelData().
    bool lastWriteFailed() const { return lastWriteFailed_; }

signals:
    void postRequested();
    void cancelRequested();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    mutable bool lastWriteFailed_ = false;
};

}  // namespace controls
