#pragma once

#include "engine/TableFile.h"

#include <QFile>
#include <QVariantList>
#include <sys/stat.h>
#include <vector>

// Small helpers of the sample tests.
namespace sampletest {

// Every row of a table file, in row id order.
inline std::vector<QVariantList> readAllRows(const QString& path) {
    const auto table = engine::TableFile::open(path, engine::TableFile::LockMode::Shared);
    std::vector<QVariantList> rows;
    for (qint64 id : table->selectRowIds({}))
        rows.push_back(table->readRow(id));
    return rows;
}

// The permission bits of a file, or -1 when it does not exist.
inline int fileMode(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Sets the process's umask for a scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t saved_;
};

}  // namespace sampletest
