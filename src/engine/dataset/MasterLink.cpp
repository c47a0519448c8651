/*
 * Works out which detail rows belong to the master's current row by pairing the linked master
 * fields, in order, with the leading key fields of the detail. Each master value is converted to
 * the type of its key field and becomes one condition; the ranges can then be compared to see
 * whether the link has moved.
 */
#include "MasterLink.h"

#include "EngineError.h"
#include "Field.h"
#include "FieldValue.h"
#include "IndexChoice.h"
#include "Table.h"

namespace engine {

bool LinkRange::operator==(const LinkRange& other) const
{
    if (kind != other.kind || conditions.size() != other.conditions.size())
        return false;
    for (size_t i = 0; i < conditions.size(); ++i) {
        const TableStore::Condition& a = conditions[i];
        const TableStore::Condition& b = other.conditions[i];
        // Nullness is compared apart, so a null never passes for an empty text that == finds equal
        // to it.
        if (a.field != b.field || a.caseInsensitive != b.caseInsensitive || a.value != b.value
            || a.value.isNull() != b.value.isNull()) {
            return false;
        }
    }
    return true;
}

LinkRange MasterLink::rangeFor(const Table& detail, Table& master, const QString& masterFields,
                               const QList<FieldDef>& detailFields, const std::vector<int>& keyFields,
                               bool caseInsensitive)
{
    const QStringList names = IndexChoice::splitFields(masterFields);
    // Fewer names than key fields are fine: the link then uses only the leading ones.
    if (names.size() > int(keyFields.size()))
        detail.fail(QStringLiteral("The active index does not cover the master fields '%1'").arg(masterFields));

    LinkRange range;
    // Checked after the layout error above, so a bad link fails also while the master is empty.
    for (const QString& name : names)
        master.fieldByName(name);
    if (master.isEmpty()) {
        range.kind = LinkRange::Kind::None;
        return range;
    }
    range.kind = LinkRange::Kind::Match;
    for (int i = 0; i < names.size(); ++i) {
        const int field = keyFields[size_t(i)];
        const FieldDef& def = detailFields[field];
        const FieldValue::Converted converted = FieldValue::convert(def, master.fieldByName(names[i]).value());
        QVariant value;
        try {
            if (!converted.value)
                throw EngineError(converted.error);
            value = FieldValue::fit(def, *converted.value);
        } catch (const EngineError&) {
            // One value that does not fit, such as 40000 for an Int16 key, drops the conditions
            // gathered so far, as no detail row can match them all.
            return LinkRange{LinkRange::Kind::None, {}};
        }
        range.conditions.push_back({field, value, caseInsensitive && def.type == FieldType::Text});
    }
    return range;
}

}  // namespace engine
