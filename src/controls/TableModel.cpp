/*
 * Presents the linked table to Qt's views from a cached row and column count, while cell values
 * are read from the table at each request. The link's signals drive it: opening, closing or
 * changed rows rebuild the cached shape inside a model reset, while a state or field change that
 * keeps the shape only repaints cells. Row numbers here are grid rows, which run one ahead of the
 * table's positions below a row being inserted. Engine errors met while counting rows or reading
 * cells are caught and reported from a queued call.
 */
#include "TableModel.h"

#include "Application.h"
#include "FieldText.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/Table.h"

#include <QColor>
#include <QMetaObject>

namespace controls {

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent)
{
    connect(&link_, &DataLink::tableChanged, this, &TableModel::resetShape);
    connect(&link_, &DataLink::activeChanged, this, &TableModel::resetShape);
    connect(&link_, &DataLink::dataChanged, this, &TableModel::resetShape);
    connect(&link_, &DataLink::stateChanged, this, &TableModel::onStateChanged);
    connect(&link_, &DataLink::fieldChanged, this, &TableModel::onFieldChanged);
    connect(&link_, &DataLink::currentChanged, this, &TableModel::currentRowChanged);
}

TableModel::Shape TableModel::readShape() const
{
    if (!link_.isActive())
        return {};
    const engine::Table& t = *table();
    Shape shape;
    // Set outside the try, so a failed row count still leaves the columns and their headings.
    shape.columns = t.fieldCount();
    try {
        shape.insertRow = t.insertPosition();
        // With 5 records and an insertion at position 2, insertRow is 2 and the grid has 6 rows.
        shape.rows = t.recordCount() + (shape.insertRow >= 0 ? 1 : 0);
    } catch (const engine::EngineError&) {
        // The rows cannot be read (the server lost, say): nothing may escape into the table's
        // signals, so the grid shows none and the error is the default error report once this
        // event is over; the table reads its rows again at the next use.
        shape.rows = shape.insertRow >= 0 ? 1 : 0;
        reportLater(std::current_exception());
    }
    return shape;
}

void TableModel::reportLater(std::exception_ptr error) const
{
    if (reportPending_)
        return;  // one report for the failures of one event
    reportPending_ = true;
    QMetaObject::invokeMethod(
        const_cast<TableModel*>(this),
        [this, error] {
            // Cleared before the report runs, so a failure that arises during the report can queue
            // its own. With the model as context object, Qt drops the call if the model is
            // destroyed first.
            reportPending_ = false;
            Application::instance().run([error] { std::rethrow_exception(error); });
        },
        Qt::QueuedConnection);
}

void TableModel::resetShape()
{
    // The marks are keyed by grid row and column, which may stand for other records after the
    // reset.
    unreadable_.clear();
    cellsReported_ = false;
    beginResetModel();
    // The cached counts may change only between the begin and end calls, or views would use
    // indexes that no longer fit.
    shape_ = readShape();
    endResetModel();
    // A reset makes views drop their current cell, so listeners have to place the cursor again.
    emit currentRowChanged();
}

void TableModel::onStateChanged()
{
    // Beginning or ending an insertion adds or removes the new row; an edit only changes
    // what the current row shows.
    if (readShape() != shape_)
        return resetShape();
    // Without rows the corner indexes would be invalid.
    if (shape_.rows > 0)
        emit dataChanged(index(0, 0), index(shape_.rows - 1, shape_.columns - 1));
    emit currentRowChanged();
}

void TableModel::onFieldChanged(int fieldIndex)
{
    const int row = currentRow();
    if (row >= 0 && fieldIndex < shape_.columns)
        emit dataChanged(index(row, fieldIndex), index(row, fieldIndex));
}

int TableModel::currentRow() const
{
    if (!link_.isActive() || shape_.rows == 0)
        return -1;
    if (shape_.insertRow >= 0)
        return shape_.insertRow;
    return table()->currentPosition();
}

// During an insertion at row 2, grid rows 0 and 1 map to themselves, row 2 to -1 and row 3 to
// position 2.
int TableModel::visiblePosition(int row) const
{
    if (shape_.insertRow < 0 || row < shape_.insertRow)
        return row;
    return row == shape_.insertRow ? -1 : row - 1;
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shape_.rows;
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shape_.columns;
}

QVariant TableModel::value(int row, int column) const
{
    // The new row is the current row during an insertion, so it is read here and its position of
    // -1 does not reach valueAt().
    if (row == currentRow())
        return table()->field(column).value();
    return table()->valueAt(visiblePosition(row), column);
}

engine::FieldType TableModel::fieldType(int column) const
{
    return table()->fieldDefs().at(column).type;
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !link_.isActive() || index.row() >= shape_.rows || index.column() >= shape_.columns)
        return {};
    // Nothing may escape into Qt's painting.
    try {
        const engine::FieldType type = fieldType(index.column());
        switch (role) {
        case Qt::DisplayRole:
            return readCell(index, false);
        case Qt::EditRole:
            return readCell(index, true);
        case Qt::ForegroundRole:
            // Colour and tooltip rely on the mark left by the cell's last reading and do not read
            // the row themselves.
            if (unreadable_.count({index.row(), index.column()}))
                return QColor(Qt::red);
            return {};
        case Qt::ToolTipRole:
            if (unreadable_.count({index.row(), index.column()}))
                return QStringLiteral("Значение не удалось прочитать");
            return {};
        case Qt::TextAlignmentRole:
            if (type == engine::FieldType::Text)
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case MaxLengthRole:
            return type == engine::FieldType::Text ? table()->fieldDefs().at(index.column()).size : -1;
        default:
            return {};
        }
    } catch (const std::exception&) {
        return {};
    }
}

QVariant TableModel::readCell(const QModelIndex& index, bool forEditing) const
{
    const std::pair<int, int> cell{index.row(), index.column()};
    const engine::FieldType type = fieldType(index.column());
    try {
        const QVariant read = value(index.row(), index.column());
        // A cell that can be read again loses its mark without waiting for a reset.
        unreadable_.erase(cell);
        return forEditing ? editText(type, read) : displayText(type, read);
    } catch (const engine::EngineError&) {
        unreadable_.insert(cell);
        // Unlike reportPending_, this stays set until the next reset, so twenty failing cells,
        // repainted repeatedly, queue one report.
        if (!cellsReported_) {
            cellsReported_ = true;
            reportLater(std::current_exception());
        }
        // An editor gets no value, so the placeholder cannot be saved as data.
        return forEditing ? QVariant() : QVariant(kUnreadable);
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && link_.isActive() && section < shape_.columns)
        return table()->fieldDefs().at(section).name;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Cells of every row are marked editable; setData() is what refuses rows other than the
    // current one.
    if (index.isValid() && !readOnly_)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // A closed or empty table has current row -1, which no valid index matches.
    if (role != Qt::EditRole || readOnly_ || !index.isValid() || index.row() != currentRow())
        return false;
    engine::Table* t = table();
    const int column = index.column();
    return Application::instance().run([&] {
        // A row already being edited or inserted takes the value into its pending changes.
        if (t->state() == engine::DataSetState::Browse)
            t->edit();
        engine::Field field = t->field(column);
        if (value.typeId() == QMetaType::QString)
            setFieldText(field, value.toString());
        else
            field.setValue(value);
    });
}

}  // namespace controls
