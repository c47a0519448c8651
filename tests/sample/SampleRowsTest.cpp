/*
 * Checks the conversion of CSV text into typed table rows, with good data in the first two tests
 * and bad data in the last. All of them use one small layout whose four fields cover the field
 * types in play. Bad input must raise an EngineError whose message starts with the given file name
 * and says where the problem is.
 */
#include "sample/SampleRows.h"

#include "engine/dataset/EngineError.h"

#include <gtest/gtest.h>

using engine::FieldType;
using sample::rowsFromCsv;
using sample::TableLayout;

namespace {

// One field of each kind the sample tables use.
const TableLayout layout{
    "t.db",
    {{"Id", FieldType::Int16, 0, true},
     {"Qty", FieldType::Int32, 0, false},
     {"Name", FieldType::Text, 30, false},
     {"Price", FieldType::Money, 0, true}},
    {}};

// Must repeat the layout's field names in the same order, as the converter refuses other headers.
const QString header = "Id,Qty,Name,Price\n";

TEST(SampleRows, ConvertEachCellByItsFieldType) {
    // The first row holds the lowest Int16, the highest Int32 and a quoted text whose comma must
    // not split the cell. In the second, "7,,,12" leaves Qty and Name empty, which is allowed
    // because neither is required.
    const auto rows = rowsFromCsv(layout, header + "-32768,2147483647,\"Но-шпа, 40 мг\",0.74\n7,,,12\n", "t.csv");
    ASSERT_EQ(rows.size(), 2u);

    const QVariantList& first = rows[0];
    EXPECT_EQ(first[0].typeId(), QMetaType::Int);
    EXPECT_EQ(first[0].toInt(), -32768);
    EXPECT_EQ(first[1].toInt(), 2147483647);
    EXPECT_EQ(first[2].typeId(), QMetaType::QString);
    EXPECT_EQ(first[2].toString(), QString::fromUtf8("Но-шпа, 40 мг"));
    EXPECT_EQ(first[3].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(first[3].toDouble(), 0.74);

    // Empty cells are nulls, not zeros or empty text.
    EXPECT_TRUE(rows[1][1].isNull());
    EXPECT_TRUE(rows[1][2].isNull());
}

TEST(SampleRows, ThirtyCyrillicLettersFitAThirtyCharacterField) {
    // These letters take two bytes each in UTF-8, 60 in all, so the field's limit of 30 has to
    // count characters, not bytes.
    const QString name(30, QChar(u'Ж'));
    const auto rows = rowsFromCsv(layout, header + "1,,"  + name + ",1\n", "t.csv");
    EXPECT_EQ(rows.at(0).at(2).toString(), name);
}

TEST(SampleRows, RefuseBadDataNamingWhere) {
    // Rows are counted from 1 after the header, so "row 2" is the third line of the text. The
    // limit cases go just past the edge: 2147483648 is one above the Int32 maximum and 31 letters
    // are one too many for Name; 40000 exceeds the Int16 maximum of 32767.
    const struct {
        const char* what;
        QString csv;
        const char* expectedInMessage;
    } cases[] = {
        {"header in another order", "Qty,Id,Name,Price\n1,2,x,3\n", "header line"},
        {"missing header", "", "header line"},
        {"too few cells", header + "1,2,x\n", "row 1: 3 cells"},
        {"too many cells", header + "1,2,x,3,4\n", "row 1: 5 cells"},
        {"required field empty", header + "1,2,x,3\n,2,x,3\n", "row 2, field Id"},
        {"Int16 out of range", header + "40000,2,x,3\n", "field Id"},
        {"Int32 out of range", header + "1,2147483648,x,3\n", "field Qty"},
        {"not a whole number", header + "1.5,2,x,3\n", "field Id"},
        {"decimal comma in money", header + "1,2,x,\"3,50\"\n", "field Price"},
        {"money not a number", header + "1,2,x,abc\n", "field Price"},
        {"text too long", header + "1,2," + QString(31, QChar(u'Ж')) + ",3\n", "field Name"},
    };
    for (const auto& c : cases) {
        try {
            // If this returns without throwing, the next line records a failure naming the case,
            // and the loop goes on to the others.
            rowsFromCsv(layout, c.csv, "t.csv");
            ADD_FAILURE() << "accepted: " << c.what;
        } catch (const engine::EngineError& e) {
            EXPECT_TRUE(e.message().startsWith("t.csv")) << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.expectedInMessage)) << c.what << ": " << e.message().toStdString();
        }
    }
}

}  // namespace
