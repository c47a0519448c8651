/*
 * Keeps the view's current index and the table's cursor on the same row, in both directions. A row
 * picked in the view goes through currentChanged and moveToRow to the table; a cursor that moved
 * comes back through the model's currentRowChanged to syncToCursor. syncing_ marks the second
 * direction, so that it does not start the first again. The grid's actions on the table go through
 * runOnTable, except for the start of a cell edit, which edit() runs itself because it needs the
 * outcome.
 */
#include "DBGrid.h"

#include "Application.h"
#include "ColumnWidth.h"
#include "ConfirmedDelete.h"
#include "FieldDelegate.h"
#include "PendingEditEnd.h"
#include "TableModel.h"
#include "engine/dataset/Table.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace controls {

namespace {

constexpr QAbstractItemView::EditTriggers kEditTriggers =
    QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed;

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new TableModel(this)), delegate_(new FieldDelegate(this))
{
    setModel(model_);
    FieldDelegate* delegate = delegate_;
    setItemDelegate(delegate);
    setSelectionMode(SingleSelection);
    setEditTriggers(kEditTriggers);
    // One line a row, as a table of records reads; the last column takes the spare width.
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    connect(model_, &TableModel::currentRowChanged, this, &DBGrid::syncToCursor);
    connect(model_, &QAbstractItemModel::modelReset, this, &DBGrid::sizeColumnsToFields);
    // Enter and Esc inside an open cell editor arrive here from the delegate, with the editor
    // already told to close. keyPressEvent handles the same keys when the grid itself has the
    // focus.
    connect(delegate, &FieldDelegate::postRequested, this, [this] {
        runOnTable([this] {
            if (isEditing())
                model_->table()->post();
        });
    });
    connect(delegate, &FieldDelegate::cancelRequested, this, [this] {
        runOnTable([this] {
            if (isEditing())
                model_->table()->cancel();
        });
    });
}

engine::DataSource* DBGrid::dataSource() const
{
    return model_->dataSource();
}

void DBGrid::setDataSource(engine::DataSource* source)
{
    model_->setDataSource(source);
}

void DBGrid::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    model_->setReadOnly(readOnly);
    setEditTriggers(readOnly ? NoEditTriggers : kEditTriggers);
}

bool DBGrid::isEditing() const
{
    const engine::Table* t = model_->table();
    return t && (t->state() == engine::DataSetState::Edit || t->state() == engine::DataSetState::Insert);
}

// The sync also follows a failed action, because run() catches the exception: if the table refused
// to leave its row, the selection returns to that row.
void DBGrid::runOnTable(const std::function<void()>& action)
{
    if (model_->table() && model_->table()->isActive())
        Application::instance().run(action);
    syncToCursor();
}

QWidget* DBGrid::openEditor() const
{
    return state() == EditingState ? indexWidget(currentIndex()) : nullptr;
}

bool DBGrid::handInEditor()
{
    QWidget* editor = openEditor();
    if (!editor)
        return true;
    // commitData makes the delegate's setModelData run, which renews the flag read below. The
    // editor closes even when the field refused the text.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return !delegate_->lastWriteFailed();
}

void DBGrid::dropEditor()
{
    // Closing without commitData is what drops the text.
    if (QWidget* editor = openEditor())
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    engine::Table* t = model_->table();
    const bool active = t && t->isActive();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    // Insert with a modifier, such as Ctrl+Insert, is left to QTableView.
    if (active && !readOnly_ && key == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        runOnTable([t] { t->insert(); });
    } else if (active && !readOnly_ && key == Qt::Key_Delete && ctrl) {
        runOnTable([t] {
            // An empty table has nothing to delete, so no question is asked.
            if (!t->isEmpty())
                deleteAfterQuestion(*t);
        });
    } else if (isEditing() && key == Qt::Key_Escape) {
        runOnTable([t] { t->cancel(); });
    } else if (isEditing() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Reached only in Edit or Insert; while browsing, Enter and Esc fall through to
        // QTableView.
        runOnTable([t] { t->post(); });
    } else {
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    syncToCursor();  // the row under the mouse may not be where the cursor could go
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        column_ = current.column();
    // Moving sideways within the cursor's row must not reach moveToRow, which would end the
    // pending edit. Selections made by syncToCursor are skipped through syncing_.
    if (!syncing_ && current.isValid() && current.row() != model_->currentRow())
        moveToRow(current.row());
}

// Qt calls this for each possible trigger, so calls that would open no editor go straight to the
// base class and leave the table's state alone. For the others the table must be in Edit or Insert
// before the editor opens; if it refuses, no editor appears.
bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool opensEditor = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (readOnly_ || !index.isValid() || !opensEditor || state() == EditingState)
        return QTableView::edit(index, trigger, event);
    engine::Table* t = model_->table();
    // An edit applies to the table's current row, so a cell of another row gets no editor.
    if (!t || index.row() != model_->currentRow())
        return false;
    // Typing begins the edit, so the table's BeforeEdit runs before the first character.
    if (t->state() == engine::DataSetState::Browse && !Application::instance().run([t] { t->edit(); }))
        return false;
    // The index is made anew from the cursor's row: beginning the edit may have changed the model,
    // and a QModelIndex is not to be kept across such changes.
    return QTableView::edit(model_->index(model_->currentRow(), index.column()), trigger, event);
}

void DBGrid::moveToRow(int row)
{
    engine::Table* t = model_->table();
    const int position = model_->visiblePosition(row);
    if (t && position >= 0) {
        runOnTable([t, position] {
            // The pending edit is settled before the cursor moves, and the position to go to is
            // taken from the result. If this throws, setRecNo is skipped and the cursor is not
            // moved here. Positions count from 0 and record numbers from 1, so position 4 becomes
            // record 5.
            const int target = endPendingEdit(*t, position);
            t->setRecNo(target + 1);
        });
    }
    syncToCursor();
}

void DBGrid::sizeColumnsToFields()
{
    const engine::Table* t = model_->table();
    if (!t || !t->isActive()) {
        sizedFields_.clear();  // the columns are gone; they come back at the default width
        return;
    }
    if (t->fieldDefs() == sizedFields_)
        return;  // the same columns keep the widths the user may have dragged
    sizedFields_ = t->fieldDefs();
    QFont headerFont = horizontalHeader()->font();
    headerFont.setBold(true);  // the current column's header is bold
    const QFontMetrics headerMetrics(headerFont);
    for (int column = 0; column < sizedFields_.size(); ++column)
        setColumnWidth(column, fieldColumnWidth(sizedFields_[column], fontMetrics(), headerMetrics));
}

// Makes the cursor's row current in the view; a negative row means no current cell. When the row
// already matches, nothing is touched, so the user's column and scroll position stay.
void DBGrid::syncToCursor()
{
    const QScopedValueRollback guard(syncing_, true);
    const int row = model_->currentRow();
    const QModelIndex current = currentIndex();
    if (row < 0) {
        if (current.isValid())
            setCurrentIndex({});
        return;
    }
    if (current.isValid() && current.row() == row)
        return;
    // The remembered column is clamped to the columns there are: column 5 in a table of three
    // becomes column 2.
    const QModelIndex target = model_->index(row, qBound(0, column_, model_->columnCount() - 1));
    setCurrentIndex(target);
    scrollTo(target);
}

}  // namespace controls
