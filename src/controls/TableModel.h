#pragma once

#include "DataLink.h"

#include <QAbstractTableModel>
#include <exception>

namespace controls {

// A data source's table as a Qt model: one column per field (headed by the field's name),
// one row per visible row, plus the new row at its place during an insertion. The table's
// current row is read through its fields, so a pending edit shows. A closed table is an
// empty model.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The most characters an editor may take for a cell (-1 for no limit).
    static constexpr int MaxLengthRole = Qt::UserRole + 1;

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
    engine::FieldType fieldType(int column) const;

    DataLink link_;
    Shape shape_;
    bool readOnly_ = false;
    mutable bool reportPending_ = false;
};

}  // namespace controls
