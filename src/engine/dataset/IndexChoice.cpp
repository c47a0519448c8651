/*
 * Searches an index list from front to back and returns a copy of the definition found, or
 * nullopt. Names are compared ignoring letter case, and among equally good candidates the first in
 * the list wins.
 */
#include "IndexChoice.h"

namespace engine {

namespace {

// Whether `index` starts with the fields `wanted`, and whether it has no others.
struct FieldMatch {
    bool leading = false;
    bool exact = false;
};

FieldMatch matchFields(const QStringList& indexFields, const QStringList& wanted)
{
    // An empty wish matches no index, where the loop below would let it match every one.
    if (wanted.isEmpty() || indexFields.size() < wanted.size())
        return {};
    // Order counts: for "A;B", the index "A;B;C" is a leading match and "B;A" is none.
    for (int i = 0; i < wanted.size(); ++i) {
        if (indexFields[i].compare(wanted[i], Qt::CaseInsensitive) != 0)
            return {};
    }
    return {true, indexFields.size() == wanted.size()};
}

}  // namespace

QStringList IndexChoice::splitFields(const QString& fields)
{
    QStringList names;
    for (const QString& part : fields.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

std::optional<IndexDef> IndexChoice::byName(const IndexDefList& indexes, const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const IndexDef& index : indexes) {
        if (index.name.compare(name, Qt::CaseInsensitive) == 0)
            return index;
    }
    return std::nullopt;
}

std::optional<IndexDef> IndexChoice::forFields(const IndexDefList& indexes, const QString& fields)
{
    const QStringList wanted = splitFields(fields);
    const IndexDef* leading = nullptr;
    for (const IndexDef& index : indexes) {
        if (index.options.testFlag(IndexOption::Descending))
            continue;
        const FieldMatch match = matchFields(splitFields(index.fields), wanted);
        if (match.exact)
            return index;
        // Only remembered, since an exact match may still follow: for "A" in a list of "A;B" and
        // "A", the second is returned.
        if (match.leading && !leading)
            leading = &index;
    }
    if (leading)
        return *leading;
    return std::nullopt;
}

std::optional<IndexDef> IndexChoice::primary(const IndexDefList& indexes)
{
    // Goes by the option alone; an empty name does not count here.
    for (const IndexDef& index : indexes) {
        if (index.options.testFlag(IndexOption::Primary))
            return index;
    }
    return std::nullopt;
}

}  // namespace engine
