#pragma once

#include "engine/dataset/FieldType.h"

#include <QString>
#include <optional>

namespace tools {

// A field as a Paradox table describes it: pxlib's type code and the length in bytes.
struct ParadoxField {
    QString name;
    int type = 0;
    int length = 0;
};

// The field our table gets for a Paradox field, or none when our tables cannot hold its type;
// `note` says what does not carry over (empty when everything does).
struct FieldMapping {
    std::optional<engine::FieldDef> field;
    QString note;
};

FieldMapping mapParadoxField(const ParadoxField& source);

// "Alpha", "Date", ...: the type's name as Paradox shows it.
QString paradoxTypeName(int type);

}  // namespace tools
