#include "tools/ParadoxFieldMapping.h"

#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

using engine::FieldDef;
using engine::FieldType;
using tools::mapParadoxField;

namespace {

TEST(ParadoxFieldMapping, KeepsWhatOurTablesHoldAndSaysWhatItLoses) {
    const struct {
        int type;
        int length;
        std::optional<FieldDef> field;
        const char* note;  // part of the note; empty: none
    } cases[] = {
        {pxfAlpha, 40, FieldDef{"F", FieldType::Text, 40, false}, ""},
        {pxfShort, 2, FieldDef{"F", FieldType::Int16, 0, false}, ""},
        {pxfLong, 4, FieldDef{"F", FieldType::Int32, 0, false}, ""},
        {pxfCurrency, 8, FieldDef{"F", FieldType::Money, 0, false}, ""},
        {pxfNumber, 8, FieldDef{"F", FieldType::Money, 0, false}, "Number kept as money"},
        {pxfAutoInc, 4, FieldDef{"F", FieldType::Int32, 0, false}, "Autoincrement"},
        {pxfDate, 4, std::nullopt, "F (Date)"},
        {pxfLogical, 1, std::nullopt, "F (Logical)"},
        {pxfMemoBLOb, 11, std::nullopt, "F (Memo)"},
        {pxfGraphic, 10, std::nullopt, "F (Graphic)"},
        {pxfBCD, 17, std::nullopt, "F (BCD)"},
    };
    for (const auto& c : cases) {
        const tools::FieldMapping mapping = mapParadoxField({"F", c.type, c.length});
        EXPECT_EQ(mapping.field, c.field) << c.type;
        if (*c.note)
            EXPECT_TRUE(mapping.note.contains(c.note)) << c.type << ": " << mapping.note.toStdString();
        else
            EXPECT_EQ(mapping.note, "") << c.type;
    }
}

}  // namespace
