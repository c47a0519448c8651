#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace toolstest {

// A Paradox field for the writer: pxlib's type code, its length in bytes.
struct PxField {
    const char* name;
    int type;
    int length;
};

struct PxTableOptions {
    int primaryKeyFields = 0;  // the first this many fields; a keyed table when above 0
    QByteArray password = {};  // the file is encrypted with it when not empty
    int fileType = -1;         // written into the header afterwards (for index files), when set
};

// Writes a Paradox file with pxlib. Values: null, int, double, or QString (stored in
// Windows-1251). Fails the test when pxlib refuses.
void writeParadoxTable(const QString& path, const std::vector<PxField>& fields, const std::vector<QVariantList>& rows,
                       const PxTableOptions& options = {});

}  // namespace toolstest
