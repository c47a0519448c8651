#pragma once

#include "DataLink.h"

#include <QWidget>
#include <array>

class QToolButton;

namespace controls {

class DBGrid;

// A row of ten buttons that move through and edit a data source's table. Each button is
// enabled as the table's state allows, and each click runs through Application::run.
// Delete asks "Удалить запись?" first, as the grid does.
// The buttons never take the keyboard focus: a grid on the same data source keeps it (an
// open cell editor is handed in first, or dropped by Cancel), and after Insert and Edit the
// window's grid on that source takes it, so typing goes into the row being edited.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int ButtonCount = 10;

    explicit DBNavigator(QWidget* parent = nullptr);

    engine::DataSource* dataSource() const { return link_.dataSource(); }
    void setDataSource(engine::DataSource* source) { link_.setDataSource(source); }
    // The buttons' hints in button order (the window's texts).
    void setHints(const QStringList& hints);
    QStringList hints() const;
    QToolButton* button(Button which) const { return buttons_[which]; }

private:
    void updateButtons();
    void press(Button which);
    void act(engine::Table& table, Button which);
    DBGrid* focusedGrid() const;  // on our data source
    void focusGrid();

    DataLink link_;
    std::array<QToolButton*, ButtonCount> buttons_{};
};

}  // namespace controls
