/*
 * Swaps the table it names and signals only a real change.
 */
#include "DataSource.h"

namespace engine {

void DataSource::setDataSet(Table* table)
{
    if (table == dataSet_)
        return;
    dataSet_ = table;
    emit dataSetChanged();
}

}  // namespace engine
