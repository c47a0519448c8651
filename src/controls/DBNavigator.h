#pragma once

#include "DataLink.h"

#include <QWidget>
#include <array>

class QToolButton;

namespace controls {

// A row of ten buttons that move through and edit a data source's table. Each button is
// enabled as the table's state allows, and each click runs through Application::run.
// Delete asks "Удалить запись?" first, as the grid does.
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

    DataLink link_;
    std::array<QToolButton*, ButtonCount> buttons_{};
};

}  // namespace controls
