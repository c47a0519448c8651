#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace engine {

class Table;

// Connects controls and detail tables to a table. It only names the table; controls and
// detail tables listen to the table's signals. A table that is destroyed stops being
// named (dataSet() becomes nullptr) and dataSetChanged tells the listeners.
// A disabled source shows its controls blank and lets them ignore the table, so work that
// reopens the table several times costs no reading for them; detail tables still follow it.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}
    Table* dataSet() const;
    void setDataSet(Table* table);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

signals:
    void dataSetChanged();
    void enabledChanged();  // for the controls only

private:
    QPointer<Table> dataSet_;
    bool enabled_ = true;
    QMetaObject::Connection destroyedConnection_;
};

}  // namespace engine
