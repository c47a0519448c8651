/*
 * Moves text between a cell and its line edit, and turns Enter and Esc into requests to the grid.
 * setModelData records in lastWriteFailed_ whether the model took the text; both the Enter
 * handling here and the grid's handInEditor read it right after a commit.
 */
#include "FieldDelegate.h"

#include "TableModel.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace controls {

QWidget* FieldDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    return editor;
}

void FieldDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = static_cast<QLineEdit*>(editor);
    const int maxLength = index.data(TableModel::MaxLengthRole).toInt();
    if (maxLength > 0)
        line->setMaxLength(maxLength);
    // setText clears the modified flag, so isModified() later tells typing from untouched text.
    line->setText(index.data(Qt::EditRole).toString());
}

void FieldDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = static_cast<QLineEdit*>(editor);
    // Reset first, so an untouched text counts as a success and not as the previous failure.
    lastWriteFailed_ = false;
    if (line->isModified())
        lastWriteFailed_ = !model->setData(index, line->text(), Qt::EditRole);
}

bool FieldDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The view handles commitData during the emit, so the flag is up to date below. A
            // refused text closes the editor but does not ask for a post, and the row stays in its
            // edit.
            emit commitData(editor);
            emit closeEditor(editor, NoHint);
            if (!lastWriteFailed_)
                emit postRequested();
            return true;
        case Qt::Key_Escape:
            emit closeEditor(editor, NoHint);
            emit cancelRequested();
            return true;
        default:
            break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace controls
