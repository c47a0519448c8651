/*
 * Holds compareText and sortKey to one order. For each pair of a shared table, the direct
 * comparison and the comparison of the two keys must both give the expected sign, and a price list
 * then puts compareText through a real sort. The last two tests look at keys alone: different
 * texts need different keys, and the units of a key must survive conversion to UTF-8.
 */
#include "CollationCases.h"
#include "engine/dataset/Collation.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

using engine::compareText;
using engine::sortKey;

namespace {

// SQLite compares stored keys as UTF-8 bytes; that order must agree with compareText.
int compareAsSqlite(const QString& a, const QString& b, bool caseInsensitive)
{
    const QByteArray ka = sortKey(a, caseInsensitive).toUtf8();
    const QByteArray kb = sortKey(b, caseInsensitive).toUtf8();
    // Gives -1, 0 or 1 like the case table: for ka < kb it is 0 - 1 = -1.
    return int(kb < ka) - int(ka < kb);
}

}  // namespace

TEST(Collation, ordersPairsAsARussianReaderExpects)
{
    for (const collationcases::OrderCase& c : collationcases::kOrderCases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        SCOPED_TRACE(QStringLiteral("'%1' vs '%2'").arg(a, b).toStdString());
        EXPECT_EQ(compareText(a, b, false), c.caseSensitive);
        // The swapped pair must give the negated result. The match is exact, so compareText has to
        // return -1, 0 or 1, not just any number of the right sign.
        EXPECT_EQ(compareText(b, a, false), -c.caseSensitive);
        EXPECT_EQ(compareAsSqlite(a, b, false), c.caseSensitive);
        EXPECT_EQ(compareText(a, b, true), c.caseInsensitive);
        EXPECT_EQ(compareText(b, a, true), -c.caseInsensitive);
        EXPECT_EQ(compareAsSqlite(a, b, true), c.caseInsensitive);
    }
}

TEST(Collation, sortsAPriceList)
{
    const QStringList expected = {
        " Пробел",  "10 мг",     "2 мг",         "aspirin", "Aspirin",
        "Zinc",     "Анальгин",  "Анальгин-ультра", "еж",   "Еж",
        "ёж",       "Ёж",        "ёлка",         "ель",     "Жасмин",
    };
    QStringList list = expected;
    // A stable sort leaves equal items as it found them, so if еж and Еж compared as 0 they would
    // stay reversed and the lists would differ.
    std::reverse(list.begin(), list.end());
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return compareText(a, b, false) < 0; });
    EXPECT_EQ(list, expected);
}

TEST(Collation, caseSensitiveKeysOfDifferentTextsDiffer)
{
    // Characters whose case mappings do not round-trip, a NUL, lone and paired surrogates.
    const QStringList texts = {
        "k", "K", "\u212A", "s", "S", "\u017F", "\u01C4", "\u01C5", "\u01C6", "е", "Е", "ё",
        "Ё", "", " ", QString(QChar(0)), QString(QChar(0xD800)), QString(QChar(0xDC00)),
        "\U0001F600", QString(QChar(0xD83D)) + "a",
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            SCOPED_TRACE(QStringLiteral("texts %1 and %2").arg(i).arg(j).toStdString());
            // U+212A lowercases to k, so a key made from the lowercase form alone would be the
            // same for both.
            EXPECT_NE(sortKey(texts[i], false), sortKey(texts[j], false));
        }
    }
}

TEST(Collation, keysAreValidTextWithoutNul)
{
    const QStringList texts = {
        QString(QChar(0)) + "а", QString(QChar(0xD800)), QString(QChar(0xDFFF)) + "Ё",
        "\U0010FFFD", "\U0001F600 ЁЁ zz", "\uFFFF", "Анальгин-ультра 500 мг",
    };
    for (const QString& text : texts) {
        for (bool caseInsensitive : {false, true}) {
            const QString key = sortKey(text, caseInsensitive);
            for (QChar unit : key) {
                EXPECT_NE(unit.unicode(), 0);
                // Surrogates sort below U+E000 as UTF-16 units but above U+FFFF as UTF-8 bytes,
                // and a lone one has no UTF-8 form.
                EXPECT_FALSE(unit.isSurrogate()) << "unit " << int(unit.unicode());
            }
        }
    }
}
