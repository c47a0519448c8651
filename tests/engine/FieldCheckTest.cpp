/*
 * Checks how values are converted and validated on their way into a field, and how stored fields
 * read back as other types. The FieldCheck tests run lists of cases straight through
 * Field::checkedValue and FieldValue::characterCount, with no table at all. The FieldAccess tests
 * go through an open Table on a small medicines file that the fixture writes. Error texts are
 * compared whole, so rewording one in the engine means changing it here as well.
 */
#include "EngineFixture.h"

#include "engine/dataset/FieldValue.h"
#include "text/DecimalSeparator.h"

using namespace enginetest;

namespace {

FieldDef fieldOf(FieldType type, const char* name, int size = 0)
{
    return {QString::fromLatin1(name), type, size, false};
}

// Puts in the decimal separator in use, so "12.5" becomes "12,5" where that is a comma. A fixed
// point in the cases would tie them to one setting.
QString price(const char* text)
{
    return QString::fromLatin1(text).replace(u'.', text::decimalSeparator());
}

TEST(FieldCheck, ValuesAreConvertedToTheFieldsType)
{
    struct Case {
        FieldDef def;
        QVariant given;
        QVariant stored;
    };
    const FieldDef int16 = fieldOf(FieldType::Int16, "Lek_id");
    const FieldDef uint16 = fieldOf(FieldType::UInt16, "Id_kategor");
    const FieldDef int32 = fieldOf(FieldType::Int32, "Ostatok");
    const FieldDef money = fieldOf(FieldType::Money, "Cena");
    const FieldDef text = fieldOf(FieldType::Text, "Nazvan1", 30);
    // The 16-bit limits themselves still fit and come back as qint32. In text, leading blanks are
    // skipped and "$1F" is hexadecimal: 1 * 16 + 15 = 31. An empty string becomes null for numbers
    // and text alike. Thirty Я fill a field of size 30 although they take 60 bytes in UTF-8, so
    // the limit counts characters.
    const std::vector<Case> cases = {
        {int16, 32767, qint32(32767)},
        {int16, -32768, qint32(-32768)},
        {int16, QStringLiteral("  12"), qint32(12)},
        {int16, QStringLiteral("$1F"), qint32(31)},
        {int16, 3.6, qint32(4)},
        {int16, QString(), QVariant()},
        {int16, QVariant(), QVariant()},
        {uint16, 65535, qint32(65535)},
        {int32, QStringLiteral("-2147483648"), qint32(-2147483647 - 1)},
        {money, price("12.5"), 12.5},
        {money, 7, 7.0},
        {text, 42, QStringLiteral("42")},
        {text, QString(30, QChar(u'Я')), QString(30, QChar(u'Я'))},
        {text, QString(), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def.name.toStdString() + " <- " + c.given.toString().toStdString());
        const QVariant stored = Field::checkedValue(c.def, c.given);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(stored.isNull(), c.stored.isNull());
        // QVariant compares numbers by value across types, so an int 7 would equal the expected
        // 7.0; the type id shows that a money field yields a double.
        EXPECT_EQ(stored.typeId(), c.stored.typeId());
    }
}

TEST(FieldCheck, AValueThatDoesNotFitIsRefusedWithAClearError)
{
    // The message depends on where a value fails: "40000" parses as an integer and then misses the
    // 16-bit range, while "2147483648" is past 32 bits and already fails as text. "abc" plus a
    // lone half is four characters in a field of three, yet the surrogate is reported, not the
    // length. Positions start at 1 and a whole pair is one character, so a lone half behind a pair
    // is at character 2.
    const std::vector<std::tuple<FieldDef, QVariant, QString>> cases = {
        {fieldOf(FieldType::Int16, "Lek_id"), 40000,
         QStringLiteral("40000 is not a valid value for field 'Lek_id'. The allowed range is -32768 to 32767")},
        {fieldOf(FieldType::Int16, "Lek_id"), -32769,
         QStringLiteral("-32769 is not a valid value for field 'Lek_id'. The allowed range is -32768 to 32767")},
        {fieldOf(FieldType::Int16, "Lek_id"), QStringLiteral("40000"),
         QStringLiteral("40000 is not a valid value for field 'Lek_id'. The allowed range is -32768 to 32767")},
        {fieldOf(FieldType::UInt16, "Id_kategor"), -1,
         QStringLiteral("-1 is not a valid value for field 'Id_kategor'. The allowed range is 0 to 65535")},
        {fieldOf(FieldType::Int32, "Ostatok"), qint64(3000000000),
         QStringLiteral("3000000000 is not a valid value for field 'Ostatok'. The allowed range is -2147483648 to 2147483647")},
        {fieldOf(FieldType::Int32, "Ostatok"), QStringLiteral("2147483648"),
         QStringLiteral("'2147483648' is not a valid integer value")},
        {fieldOf(FieldType::Int16, "Lek_id"), QStringLiteral("12a"), QStringLiteral("'12a' is not a valid integer value")},
        {fieldOf(FieldType::Money, "Cena"), QStringLiteral("много-много"),
         QStringLiteral("'много-много' is not a valid floating point value")},
        {fieldOf(FieldType::Money, "Cena"), std::numeric_limits<double>::infinity(),
         QStringLiteral("INF is not a valid value for field 'Cena'")},
        {fieldOf(FieldType::Text, "Nazvan1", 30), QString(31, QChar(u'Я')),
         QStringLiteral("Value too long for field 'Nazvan1': 31 characters, at most 30")},
        // Half a surrogate pair has no UTF-8 form, so it would be stored as something else.
        {fieldOf(FieldType::Text, "Kod", 3), QStringLiteral("ab") + QChar(0xDC00),
         QStringLiteral("Invalid text for field 'Kod': an unpaired surrogate at character 3")},
        {fieldOf(FieldType::Text, "Kod", 3), QStringLiteral("abc") + QChar(0xDC00),
         QStringLiteral("Invalid text for field 'Kod': an unpaired surrogate at character 4")},
        {fieldOf(FieldType::Text, "Kod", 3), QStringLiteral("ab") + QChar(0xD83D),
         QStringLiteral("Invalid text for field 'Kod': an unpaired surrogate at character 3")},
        {fieldOf(FieldType::Text, "Kod", 3), QString(QChar(0xD83D)) + u'b',
         QStringLiteral("Invalid text for field 'Kod': an unpaired surrogate at character 1")},
        {fieldOf(FieldType::Text, "Kod", 3), QString(QChar(0xDC00)) + QChar(0xD83D),
         QStringLiteral("Invalid text for field 'Kod': an unpaired surrogate at character 1")},
        {fieldOf(FieldType::Text, "Kod", 3), QStringLiteral("\U0001F48A") + QChar(0xDC00),
         QStringLiteral("Invalid text for field 'Kod': an unpaired surrogate at character 2")},
    };
    for (const auto& [def, given, error] : cases) {
        SCOPED_TRACE(error.toStdString());
        EXPECT_EQ(errorOf([&] { Field::checkedValue(def, given); }), error);
    }
}

TEST(FieldCheck, CharactersAreCountedWithAPairOrALoneHalfOfOneAsOne)
{
    // The first text has three UTF-16 units but two characters; two halves in the wrong order form
    // no pair and count as two.
    const std::vector<std::pair<QString, int>> cases = {
        {QStringLiteral("Я\U0001F48A"), 2},
        {QStringLiteral("ab") + QChar(0xDC00), 3},
        {QStringLiteral("ab") + QChar(0xD83D), 3},
        {QString(QChar(0xDC00)) + QChar(0xD83D), 2},
    };
    for (const auto& [text, count] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(engine::FieldValue::characterCount(text), count);
    }
}

class FieldAccess : public EngineFixture {};

TEST_F(FieldAccess, TextWithHalfASurrogatePairIsRefusedAndTheStoredTextKept)
{
    createMedicines(true, {{10, 1, QStringLiteral("Анальгин"), 12.5}});
    Table& tab = medicines();
    tab.open();
    for (const QString& text : {QStringLiteral("ab") + QChar(0xDC00), QStringLiteral("ab") + QChar(0xD83D)}) {
        // A refusal must leave the edit usable: the post below has to go through, and would store
        // a half-changed value if the setter had touched the field before throwing.
        tab.edit();
        EXPECT_EQ(errorOf([&] { tab.fieldByName(QStringLiteral("Nazvan1")).setAsString(text); }),
                  QStringLiteral("Invalid text for field 'Nazvan1': an unpaired surrogate at character 3"));
        tab.post();
    }
    // Reopening reads the row afresh, so the check does not rest on what the edits left in the
    // component.
    tab.close();
    tab.open();
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Анальгин"));
}

TEST_F(FieldAccess, FieldsReadAsIntegerTextOrMoney)
{
    createMedicines(true, {{10, 1, QStringLiteral("12"), 12.5}, {11, 1, QVariant(), 1e20}});
    Table& tab = medicines();
    tab.open();
    EXPECT_EQ(tab.fieldByName(QStringLiteral("nazvan1")).asInteger(), 12);
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Cena")).asString(), price("12.5"));
    // The half goes up; rounding to even would give 12.
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Cena")).asInteger(), 13);  // rounded
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Lek_id")).asString(), QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(tab.fieldByName(QStringLiteral("Nazvan1")).asFloat(), 12.0);
    tab.next();
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Nazvan1")).asInteger(), 0);
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Cena")).asString(), QStringLiteral("1E20"));
    EXPECT_THROW(tab.fieldByName(QStringLiteral("Cena")).asInteger(), EngineError);
    // A missing name is an error from fieldByName, led by the component name that medicines() set,
    // but just an empty result from findField.
    EXPECT_EQ(errorOf([&] { tab.fieldByName(QStringLiteral("Nothing")); }), QStringLiteral("tabLekar: Field 'Nothing' not found"));
    EXPECT_FALSE(tab.findField(QStringLiteral("Nothing")).has_value());
}

}  // namespace
