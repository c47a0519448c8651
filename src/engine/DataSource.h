#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace engine {

class Table;

// Connects controls and detail tables to a table. It only names the table; controls and
// detail tables listen to the table's signals. A table that is destroyed stops being
// named (dataSet() becomes nullptr) and dataSetChanged tells the listeners.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}
    Table* dataSet() const;
    void setDataSet(Table* table);

signals:
    void dataSetChanged();

private:
    QPointer<Table> dataSet_;
    QMetaObject::Connection destroyedConnection_;
};

}  // namespace engine
