#pragma once

#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"

#include <QList>
#include <QString>

namespace sample {

// What a table file is created with: its name in the alias directory, its fields in
// order (rows are positional) and its indexes.
struct TableLayout {
    QString fileName;
    QList<engine::FieldDef> fields;
    engine::IndexDefList indexes;
};

}  // namespace sample
