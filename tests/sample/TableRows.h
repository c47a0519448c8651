#pragma once

#include "../engine/FileModes.h"
#include "engine/Stores.h"

#include <QFile>
#include <QVariantList>
#include <vector>

// Small helpers of the sample tests.
namespace sampletest {

// Every row of a table file, in row id order.
inline std::vector<QVariantList> readAllRows(const QString& path) {
    const auto table = engine::tableAt(path).open(engine::TableStore::LockMode::Shared);
    std::vector<QVariantList> rows;
    for (qint64 id : table->selectRowIds({}))
        rows.push_back(table->readRow(id));
    return rows;
}

// Permission bits and the umask, shared with the engine tests.
using filemodes::fileMode;
using filemodes::UmaskScope;

}  // namespace sampletest
