#pragma once

#include "DataLink.h"

#include <QAbstractTableModel>
#include <exception>
#include <set>
#include <utility>

namespace controls {

// A data source's table as a Qt model: one column per field (headed by the field's name),
// one row per visible row, plus the new row at its place during an insertion. The table's
// current row is read through its fields, so a pending edit shows. A closed table is an
// empty model. A cell whose row cannot be read shows kUnreadable in red, never as empty, and
// the first such failure after the table's rows change is the default error report.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The most characters an editor may take for a cell (-1 for no limit).
    static constexpr int MaxLengthRole = Qt::UserRole + 1;
    // What a cell shows when its row could not be read (the server lost, the file damaged).
    static inline const QString kUnreadable = QStringLiteral("###");

    explicit TableModel(QObject* parent = nullptr);

    engine::DataSource* dataSource() const { return link_.dataSource(); }
    void setDataSource(engine::DataSource* source) { link_.setDataSource(source); }
    engine::Table* table() const { return link_.table(); }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // The grid row of the table's cursor (the new row during an insertion); -1 when none.
    int currentRow() const;
    // The position among the table's visible rows shown at a grid row; -1 for the new row.
    int visiblePosition(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the current row takes values: edit() first when browsing, then the field is
    // written (text is converted by the field). Errors are the default error report.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The model has caught up with a change of the table; the cursor may stand elsewhere.
    void currentRowChanged();

private:
    struct Shape {
        int rows = 0;
        int columns = 0;
        int insertRow = -1;
        bool operator==(const Shape&) const = default;
    };
    Shape readShape() const;
    void reportLater(std::exception_ptr error) const;
    void resetShape();
    void onStateChanged();
    void onFieldChanged(int fieldIndex);
    QVariant value(int row, int column) const;
    // The cell's value, or kUnreadable with the failure reported once (cellsReported_).
    QVariant readCell(const QModelIndex& index, bool forEditing) const;
    engine::FieldType fieldType(int column) const;

    DataLink link_;
    Shape shape_;
    bool readOnly_ = false;
    mutable bool reportPending_ = false;
    // Cells whose row could not be read at their last showing, and whether that was reported
    // since the rows last changed: a repaint after the message must not bring another.
    mutable std::set<std::pair<int, int>> unreadable_;
    mutable bool cellsReported_ = false;
};

}  // namespace controls
