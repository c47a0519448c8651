/*
 * Checks two functions over lists of cases: how a Paradox field becomes one of the engine's
 * fields, with a note on what is lost, and which lengths are accepted for a field type. Both are
 * called directly, so no Paradox file is written. The length check answers with the problem as
 * text, empty when there is none.
 */
#include "tools/ParadoxCheck.h"
#include "tools/ParadoxFieldMapping.h"

#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

using engine::FieldDef;
using engine::FieldType;
using tools::mapParadoxField;
using tools::paradoxFieldLengthProblem;

namespace {

TEST(ParadoxFieldMapping, KeepsWhatOurTablesHoldAndSaysWhatItLoses) {
    const struct {
        int type;
        int length;
        // Empty where the field is dropped; the note then holds its name and type, as in "F
        // (Date)".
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
        // An empty expectation needs its own comparison: contains("") is true of any note and
        // would let an unexpected one pass.
        if (*c.note)
            EXPECT_TRUE(mapping.note.contains(c.note)) << c.type << ": " << mapping.note.toStdString();
        else
            EXPECT_EQ(mapping.note, "") << c.type;
    }
}

// The lengths Paradox gives each type; any other is a damaged or crafted header.
TEST(ParadoxFieldMapping, AcceptsOnlyTheLengthsOfEachType) {
    // The last two codes have no good length: they are refused with whatever length is tried. For
    // pxfMemoBLOb both ends of the range are tried: 10 and 250 pass, 9 and 251 do not.
    const struct {
        int type;
        std::vector<int> good;
        std::vector<int> bad;
    } cases[] = {
        {pxfAlpha, {1, 30, 255}, {0}},
        {pxfBytes, {1, 255}, {0}},
        {pxfShort, {2}, {0, 1, 4}},
        {pxfLong, {4}, {2, 8}},
        {pxfAutoInc, {4}, {2, 8}},
        {pxfDate, {4}, {8}},
        {pxfTime, {4}, {8}},
        {pxfCurrency, {8}, {4, 5, 30}},
        {pxfNumber, {8}, {7, 10}},
        {pxfTimestamp, {8}, {4}},
        {pxfLogical, {1}, {2}},
        {pxfBCD, {17}, {16}},
        {pxfMemoBLOb, {10, 11, 250}, {9, 251}},
        {pxfGraphic, {10, 250}, {9}},
        {0x0a, {}, {1, 4}},
        {0x19, {}, {1}},
    };
    for (const auto& c : cases) {
        for (const int length : c.good)
            EXPECT_EQ(paradoxFieldLengthProblem(c.type, length), "") << c.type << " " << length;
        for (const int length : c.bad)
            EXPECT_NE(paradoxFieldLengthProblem(c.type, length), "") << c.type << " " << length;
    }
}

}  // namespace
