#include "MoneyText.h"

#include "NumberFormat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace text {

namespace {

constexpr QChar groupSeparator = QChar(0x00A0);
constexpr int significantDigits = 15;

// Digits of a whole number written with a group separator every three from the right.
QString grouped(const std::string& digits)
{
    QString out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += groupSeparator;
        out += QChar(digits[i]);
    }
    return out;
}

// The hundredths of |value|, rounded half up on its 15 significant decimal digits, as the
// decimal digits of a whole number (at least three, so there is a rouble digit).
std::string roundedHundredths(double magnitude)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                                   significantDigits - 1).ptr;
    const std::string form(buffer, end);  // "d.ddddddddddddddde+XX"
    const std::size_t e = form.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (form[i] != '.')
            digits += form[i];
    }
    const int exponent = std::stoi(form.substr(e + 1));  // of the first digit

    // Digit k stands for 10^(exponent - k): the hundredths are digit exponent + 2, and the
    // digit after them decides the rounding.
    const qint64 kept = qint64(exponent) + 3;  // digits up to the hundredths
    std::string hundredths;
    bool roundUp = false;
    if (kept > 0) {
        hundredths = digits.substr(0, std::size_t(std::min<qint64>(kept, qint64(digits.size()))));
        if (kept > qint64(digits.size()))
            hundredths.append(std::size_t(kept) - digits.size(), '0');
        else if (kept < qint64(digits.size()))
            roundUp = digits[std::size_t(kept)] >= '5';
    } else if (kept == 0) {
        roundUp = digits[0] >= '5';  // 0.00d...: only the rounding digit
    }
    if (roundUp) {
        std::size_t i = hundredths.size();
        while (i > 0 && hundredths[i - 1] == '9')
            hundredths[--i] = '0';
        if (i == 0)
            hundredths.insert(hundredths.begin(), '1');
        else
            ++hundredths[i - 1];
    }
    if (hundredths.size() < 3)
        hundredths.insert(0, 3 - hundredths.size(), '0');
    return hundredths;
}

}  // namespace

QString moneyText(double value)
{
    if (!std::isfinite(value))
        return formatGeneral(value, u',') + QStringLiteral(" р.");
    const std::string hundredths = roundedHundredths(std::fabs(value));
    const bool zero = hundredths.find_first_not_of('0') == std::string::npos;
    const std::string whole = hundredths.substr(0, hundredths.size() - 2);
    return (value < 0 && !zero ? QStringLiteral("-") : QString()) + grouped(whole) + u',' +
           QString::fromLatin1(hundredths.substr(hundredths.size() - 2)) + QStringLiteral(" р.");
}

QString groupedWhole(qint64 value)
{
    const std::string digits = std::to_string(value < 0 ? -(value + 1) + quint64(1) : quint64(value));
    return (value < 0 ? QStringLiteral("-") : QString()) + grouped(digits);
}

}  // namespace text
