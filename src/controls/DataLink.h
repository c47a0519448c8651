#pragma once

#include "engine/dataset/DataSource.h"
#include "engine/dataset/Field.h"
#include "engine/dataset/Table.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace controls {

// A control's tie to a data source: follows the source's table as it is replaced and passes
// the table's signals on. Either object may go away first.
class DataLink : public QObject {
    Q_OBJECT
public:
    explicit DataLink(QObject* parent = nullptr) : QObject(parent) {}

    engine::DataSource* dataSource() const { return source_; }
    void setDataSource(engine::DataSource* source);
    // The source's table, or nullptr.
    engine::Table* table() const { return table_; }
    bool isActive() const;
    // The named field while the table is open and has it.
    std::optional<engine::Field> field(const QString& name) const;

signals:
    void tableChanged();  // another table (or none) is behind the source
    void activeChanged();
    void stateChanged();
    void dataChanged();
    void currentChanged();
    void fieldChanged(int fieldIndex);
    void changed();  // after each of the above: whatever the control shows may differ

private:
    void bindTable();

    QPointer<engine::DataSource> source_;
    QPointer<engine::Table> table_;
};

}  // namespace controls
