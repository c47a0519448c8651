#pragma once

#include "DataLink.h"

#include <QLabel>

namespace controls {

// A read-only label showing a field of a data source's current row as it is displayed
// (money as currency); empty while the table is closed.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);

    engine::DataSource* dataSource() const { return link_.dataSource(); }
    void setDataSource(engine::DataSource* source) { link_.setDataSource(source); }
    QString dataField() const { return fieldName_; }
    void setDataField(const QString& name);

private:
    void showField();

    DataLink link_;
    QString fieldName_;
};

}  // namespace controls
