#pragma once

#include "engine/dataset/FieldType.h"

#include <QList>
#include <QTableView>

namespace engine {
class DataSource;
}

namespace controls {

class FieldDelegate;
class TableModel;

// A grid over a data source's table. The table's cursor is the grid's current row: picking
// a row moves the cursor and the cursor moving moves the selection. Typing in a cell begins
// an edit; leaving the row or Enter saves it, Esc abandons it, Insert begins a new row and
// Ctrl+Delete deletes the current one after a question. Every action runs through
// Application::run, so engine errors are the default error report.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);

    engine::DataSource* dataSource() const;
    void setDataSource(engine::DataSource* source);
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    using QTableView::edit;

    // Buttons that act on the table take no focus from the grid, so they settle an open cell
    // editor first. handInEditor writes its text to the field and closes it; false when the
    // field refused the text (the default error report has shown why). dropEditor closes it
    // and drops the text. Neither does anything while no cell is being edited.
    bool handInEditor();
    void dropEditor();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    bool isEditing() const;  // the table is in Edit or Insert
    void runOnTable(const std::function<void()>& action);
    void moveToRow(int row);
    void syncToCursor();
    void sizeColumnsToFields();
    QWidget* openEditor() const;

    TableModel* model_;
    FieldDelegate* delegate_;
    bool readOnly_ = false;
    bool syncing_ = false;
    int column_ = 0;  // the current column, kept across resets of the model
    QList<engine::FieldDef> sizedFields_;  // the fields the column widths were set for
};

}  // namespace controls
