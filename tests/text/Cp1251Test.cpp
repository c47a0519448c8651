/*
 * Checks the conversion between Unicode strings and Windows-1251 bytes. Text that the code page
 * can hold is converted both ways and must match exactly. What it cannot hold is checked in one
 * direction: "?" when encoding, U+FFFD when decoding.
 */
#include "text/Cp1251.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* utf8;
    QByteArray cp1251;
};

TEST(Cp1251, EncodesRussianTextAndSymbols) {
    const Case cases[] = {
        {"Аспирин", QByteArray("\xC0\xF1\xEF\xE8\xF0\xE8\xED")},
        {"АЯаяЖж", QByteArray("\xC0\xDF\xE0\xFF\xC6\xE6")},
        {"ёЁ", QByteArray("\xB8\xA8")},
        {"№ 5", QByteArray("\xB9 5")},
        {"«€»—…", QByteArray("\xAB\x88\xBB\x97\x85")},
        {"Ђђ™\u00A0Ґґ", QByteArray("\x80\x90\x99\xA0\xA5\xB4")},
        {"Price 10$", QByteArray("Price 10$")},
    };
    for (const Case& c : cases) {
        const QString unicode = QString::fromUtf8(c.utf8);
        EXPECT_EQ(text::toCp1251(unicode), c.cp1251) << c.utf8;
        EXPECT_EQ(text::fromCp1251(c.cp1251), unicode) << c.utf8;
    }
}

TEST(Cp1251, UnrepresentableCharactersBecomeOneQuestionMarkEach) {
    EXPECT_EQ(text::toCp1251(QString::fromUtf8("a€中b")), QByteArray("a\x88?b"));
    EXPECT_EQ(text::toCp1251(QString::fromUtf8("😀x")), QByteArray("?x"));  // a surrogate pair
    // U+0098 has the number of the one unassigned byte, yet it must become "?" and not pass
    // through as 0x98.
    EXPECT_EQ(text::toCp1251(QString::fromUtf8("é\u0098")), QByteArray("??"));
}

TEST(Cp1251, EveryAssignedByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x98) all += char(b);
    const QString unicode = text::fromCp1251(all);
    // One UTF-16 unit for each byte.
    ASSERT_EQ(unicode.size(), all.size());
    EXPECT_FALSE(unicode.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_EQ(text::toCp1251(unicode), all);
}

TEST(Cp1251, UnassignedByteReadsAsReplacementCharacter) {
    EXPECT_EQ(text::fromCp1251(QByteArray("a\x98z")), QString::fromUtf8("a\uFFFDz"));
}

}  // namespace
