#pragma once

#include <QObject>

namespace engine {

class Table;

// Connects controls and detail tables to a table. It only names the table; controls and
// detail tables listen to the table's signals.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}
    Table* dataSet() const { return dataSet_; }
    void setDataSet(Table* table);

signals:
    void dataSetChanged();

private:
    Table* dataSet_ = nullptr;
};

}  // namespace engine
