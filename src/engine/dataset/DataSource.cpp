#include "DataSource.h"

#include "Table.h"

namespace engine {

Table* DataSource::dataSet() const
{
    return dataSet_.data();
}

void DataSource::setDataSet(Table* table)
{
    if (table == dataSet())
        return;
    disconnect(destroyedConnection_);
    dataSet_ = table;
    if (table) {
        // By the time destroyed() comes the pointer above is already null.
        destroyedConnection_ = connect(table, &QObject::destroyed, this, [this] { emit dataSetChanged(); });
    }
    emit dataSetChanged();
}

void DataSource::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit enabledChanged();
}

}  // namespace engine
