/*
 * Checks the two texts made from a field value, one for showing and one for editing, under several
 * default locales. Each case sets its locale for one pass of the loop, compares both texts and
 * lets the former locale return.
 */
#include "controls/FieldText.h"

#include <QLocale>
#include <gtest/gtest.h>

using engine::FieldType;

namespace {

// Sets the program's locale for one test.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    // A default-constructed QLocale is a copy of the current default, and members are initialised
    // before the constructor's body runs. So this holds the former locale by the time setDefault()
    // replaces it.
    QLocale saved_;
};

}  // namespace

// Money is roubles whatever the workstation's locale: shown in the Russian form always; the
// edit form keeps the locale's decimal separator, which the price box reads back.
TEST(FieldTextTest, MoneyShowsInTheRussianFormWhateverTheLocaleAndEditsInTheLocalesForm)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale ukrainian(QLocale::Ukrainian, QLocale::Ukraine);
    const QString group = QChar(0x00A0);
    struct Case {
        QLocale locale;
        FieldType type;
        QVariant value;
        QString shown;
        QString edited;
    };
    // The shown form rounds to two decimals, away from zero at 2.675 (2,68) and -0.126 (-0,13),
    // while the edit form keeps all digits and has no grouping. Null gives empty text in both, and
    // integers are not grouped.
    const Case cases[] = {
        {russian, FieldType::Money, 1234.5, "1" + group + "234,50 р.", "1234,5"},
        {english, FieldType::Money, 1234.5, "1" + group + "234,50 р.", "1234.5"},
        {german, FieldType::Money, 1234.5, "1" + group + "234,50 р.", "1234,5"},
        {ukrainian, FieldType::Money, 1234.5, "1" + group + "234,50 р.", "1234,5"},
        {english, FieldType::Money, 2.675, "2,68 р.", "2.675"},
        {russian, FieldType::Money, 12.0, "12,00 р.", "12"},
        {russian, FieldType::Money, -0.126, "-0,13 р.", "-0,126"},
        {russian, FieldType::Money, 1234567.0, "1" + group + "234" + group + "567,00 р.", "1234567"},
        {russian, FieldType::Money, QVariant(), "", ""},
        {russian, FieldType::Int16, -32768, "-32768", "-32768"},
        {russian, FieldType::Int32, 1234567, "1234567", "1234567"},
        {russian, FieldType::Int32, QVariant(), "", ""},
        {russian, FieldType::Text, "Ёлка", "Ёлка", "Ёлка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.value.toString().toStdString());
        // Lives for one pass, so a case's locale doesn't leak into the next or into other tests.
        const LocaleScope scope(c.locale);
        EXPECT_EQ(controls::displayText(c.type, c.value), c.shown);
        EXPECT_EQ(controls::editText(c.type, c.value), c.edited);
    }
}
