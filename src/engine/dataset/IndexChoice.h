#pragma once

#include "IndexDef.h"

#include <QStringList>
#include <optional>

namespace engine {

// Finding an index in an index list: by name, by field list, or the primary key.
class IndexChoice {
public:
    // "A; B" -> {"A", "B"}; blanks dropped.
    static QStringList splitFields(const QString& fields);

    // Names match ignoring letter case. The empty name is not looked up (it means the primary key).
    static std::optional<IndexDef> byName(const IndexDefList& indexes, const QString& name);
    // The first index, not descending, whose fields are the given ones, else the first, not
    // descending, whose leading fields are; field names match ignoring letter case.
    static std::optional<IndexDef> forFields(const IndexDefList& indexes, const QString& fields);
    static std::optional<IndexDef> primary(const IndexDefList& indexes);
};

}  // namespace engine
