#include "Collation.h"

#include "CollationWeights.h"

#include <vector>

namespace engine {

using namespace collation;

namespace {

// The separator is below every other unit, so that a shorter level sorts first.
// Each primary weight is a rank in 0..kGroupCount * kGroupSize, written as two units of
// 12 bits each above kWeightBase: enough for every code point in every group, and far
// below the surrogate range.
constexpr char32_t kGroupSize = 0x110000;

enum Group : char32_t { Space, Punctuation, Digit, Latin, Cyrillic, OtherLetter };

constexpr char32_t kSmallYo = U'ё';
constexpr char32_t kSmallIe = U'е';

// Code points of the text; a lone surrogate stands for itself so that no text is lost.
std::vector<char32_t> codePoints(const QString& text)
{
    std::vector<char32_t> result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.push_back(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            result.push_back(c.unicode());
        }
    }
    return result;
}

// The character's lowercase form when it is the usual uppercase of that form; otherwise
// the character itself (so that, say, the Kelvin sign keeps a weight apart from "k").
char32_t foldCase(char32_t c, bool* isUpper)
{
    const char32_t lower = QChar::toLower(c);
    *isUpper = lower != c && QChar::toUpper(lower) == c;
    return *isUpper ? lower : c;
}

Group groupOf(char32_t c)
{
    if (QChar::isSpace(c))
        return Space;
    if (QChar::isDigit(c))
        return Digit;
    if (!QChar::isLetter(c))
        return Punctuation;
    switch (QChar::script(c)) {
    case QChar::Script_Latin:
        return Latin;
    case QChar::Script_Cyrillic:
        return Cyrillic;
    default:
        return OtherLetter;
    }
}

void appendPrimary(QString& key, char32_t rank)
{
    key.append(QChar(char16_t(kWeightBase + (rank >> kRankShift))));
    key.append(QChar(char16_t(kWeightBase + (rank & ((1u << kRankShift) - 1)))));
}

// Marks that are all plain at the end decide nothing and are dropped.
void appendMarks(QString& key, QString marks)
{
    while (!marks.isEmpty() && marks.back() == QChar(kPlain))
        marks.chop(1);
    key.append(QChar(kSeparator));
    key.append(marks);
}

}  // namespace

CharWeight collation::charWeight(char32_t c)
{
    CharWeight weight;
    char32_t folded = foldCase(c, &weight.upper);
    weight.yo = folded == kSmallYo;
    if (weight.yo)
        folded = kSmallIe;
    weight.rank = groupOf(folded) * kGroupSize + folded;
    return weight;
}

QString sortKey(const QString& text, bool caseInsensitive)
{
    const std::vector<char32_t> chars = codePoints(text);
    QString primary;
    QString yoMarks;
    QString caseMarks;
    primary.reserve(2 * chars.size());
    for (char32_t c : chars) {
        const CharWeight weight = charWeight(c);
        appendPrimary(primary, weight.rank);
        yoMarks.append(QChar(weight.yo ? kVariant : kPlain));
        caseMarks.append(QChar(weight.upper ? kVariant : kPlain));
    }
    QString key = primary;
    appendMarks(key, yoMarks);
    if (!caseInsensitive)
        appendMarks(key, caseMarks);
    return key;
}

int compareText(const QString& a, const QString& b, bool caseInsensitive)
{
    const int result = sortKey(a, caseInsensitive).compare(sortKey(b, caseInsensitive));
    return (result > 0) - (result < 0);
}

}  // namespace engine
