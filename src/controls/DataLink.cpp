/*
 * Relays a table's signals to a control in two rebindable steps: setDataSource watches the source,
 * and bindTable watches whichever table that source currently offers. The source's signals lead
 * back into bindTable, the one place that assigns table_. Each specific signal goes out before
 * changed(), so a listener to changed() alone misses nothing.
 */
#include "DataLink.h"

#include "engine/dataset/DataSource.h"
#include "engine/dataset/Table.h"

namespace controls {

void DataLink::setDataSource(engine::DataSource* source)
{
    if (source_ == source)
        return;
    // Without this, the previous source would go on triggering bindTable after the switch.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &engine::DataSource::dataSetChanged, this, &DataLink::bindTable);
        connect(source_, &engine::DataSource::enabledChanged, this, &DataLink::bindTable);
        // A source destroyed before us leaves the control without a table (the QPointer is
        // already null when `destroyed` arrives).
        connect(source_, &QObject::destroyed, this, &DataLink::bindTable);
    }
    bindTable();
}

bool DataLink::isActive() const
{
    return table_ && table_->isActive();
}

std::optional<engine::Field> DataLink::field(const QString& name) const
{
    if (!isActive() || name.isEmpty())
        return std::nullopt;
    return table_->findField(name);
}

void DataLink::bindTable()
{
    // A disabled source counts as having no table: disabling it unbinds the link, enabling it
    // binds again.
    engine::Table* table = source_ && source_->isEnabled() ? source_->dataSet() : nullptr;
    // An unchanged table emits nothing. That covers a destroyed one too: its QPointer is already
    // null, so a later call that finds no table stops here and the loss is announced once, by the
    // destroyed handler below.
    if (table_ == table)
        return;
    if (table_)
        disconnect(table_, nullptr, this, nullptr);
    table_ = table;
    if (table_) {
        const auto pass = [this](void (DataLink::*signal)()) {
            return [this, signal] {
                emit(this->*signal)();
                emit changed();
            };
        };
        connect(table_, &engine::Table::activeChanged, this, pass(&DataLink::activeChanged));
        connect(table_, &engine::Table::stateChanged, this, pass(&DataLink::stateChanged));
        connect(table_, &engine::Table::dataChanged, this, pass(&DataLink::dataChanged));
        // Rows others inserted or deleted: the control shows the rows anew, as after any change.
        connect(table_, &engine::Table::rowsChangedElsewhere, this, pass(&DataLink::dataChanged));
        connect(table_, &engine::Table::currentChanged, this, pass(&DataLink::currentChanged));
        connect(table_, &engine::Table::fieldChanged, this, [this](int index) {
            emit fieldChanged(index);
            emit changed();
        });
        connect(table_, &QObject::destroyed, this, [this] {
            emit tableChanged();  // table_ is already null here
            emit changed();
        });
    }
    emit tableChanged();
    emit changed();
}

}  // namespace controls
