/*
 * Decides what a Paradox field becomes in our tables and what its type is called in messages. The
 * import keeps or drops fields by the answer of mapParadoxField, while paradoxTypeName also words
 * the complaints of the header check. Both work from pxlib's type code alone and have an answer
 * for codes they do not know.
 */
#include "ParadoxFieldMapping.h"

extern "C" {
#include <paradox.h>
}

namespace tools {

using engine::FieldDef;
using engine::FieldType;

QString paradoxTypeName(int type) {
    switch (type) {
    case pxfAlpha: return QStringLiteral("Alpha");
    case pxfDate: return QStringLiteral("Date");
    case pxfShort: return QStringLiteral("Short");
    case pxfLong: return QStringLiteral("Long Integer");
    case pxfCurrency: return QStringLiteral("Money");
    case pxfNumber: return QStringLiteral("Number");
    case pxfLogical: return QStringLiteral("Logical");
    case pxfMemoBLOb: return QStringLiteral("Memo");
    case pxfBLOb: return QStringLiteral("Binary");
    case pxfFmtMemoBLOb: return QStringLiteral("Formatted Memo");
    case pxfOLE: return QStringLiteral("OLE");
    case pxfGraphic: return QStringLiteral("Graphic");
    case pxfTime: return QStringLiteral("Time");
    case pxfTimestamp: return QStringLiteral("Timestamp");
    case pxfAutoInc: return QStringLiteral("Autoincrement");
    case pxfBCD: return QStringLiteral("BCD");
    case pxfBytes: return QStringLiteral("Bytes");
    default: return QStringLiteral("type %1").arg(type);
    }
}

// A field without a definition is left out of the table, data and all, as with Date or Memo. A
// type newly kept here must also get a case in ParadoxFile::readRecord, or its values arrive as
// nulls.
FieldMapping mapParadoxField(const ParadoxField& source) {
    // Size is given for Text alone: an Alpha of 30 bytes becomes Text of size 30.
    const auto kept = [&](FieldType type, int size = 0) { return FieldDef{source.name, type, size, false}; };
    switch (source.type) {
    case pxfAlpha:
        return {kept(FieldType::Text, source.length), {}};
    case pxfShort:
        return {kept(FieldType::Int16), {}};
    case pxfLong:
        return {kept(FieldType::Int32), {}};
    case pxfCurrency:
        return {kept(FieldType::Money), {}};
    case pxfAutoInc:
        return {kept(FieldType::Int32),
                QStringLiteral("field %1: Autoincrement kept as whole numbers; new rows are not numbered by themselves")
                    .arg(source.name)};
    case pxfNumber:
        return {kept(FieldType::Money), QStringLiteral("field %1: Number kept as money").arg(source.name)};
    default:
        return {std::nullopt, QStringLiteral("field %1 (%2): our tables have no such type")
                                  .arg(source.name, paradoxTypeName(source.type))};
    }
}

}  // namespace tools
