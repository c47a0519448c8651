/*
 * Turns a double into text in two steps: toDecimal rounds it to significant digits and an
 * exponent, then formatGeneral lays those digits out in exponent, whole-number or fraction form.
 * The layout is chosen from the exponent after rounding, so 999999999999999.9 becomes 1E15.
 */
#include "NumberFormat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace text {

namespace {

constexpr int significantDigits = 15;

// A rounded number as its significant digits (no trailing zeros) and the decimal
// exponent of the first one: value = 0.d1d2... x 10^(exponent + 1).
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal toDecimal(double value) {
    // Scientific form "-d.dddde+XX", correctly rounded from the exact binary value.
    char buffer[64];
    // The precision counts digits after the point, hence one less than the total. 1234.5 gives
    // "1.23450000000000e+03", which ends as digits "12345" and exponent 3.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, significantDigits - 1);
    const std::string form(buffer, result.ptr);

    Decimal decimal;
    std::size_t i = 0;
    if (form[i] == '-') {
        decimal.negative = true;
        ++i;
    }
    const std::size_t e = form.find('e', i);
    for (; i < e; ++i)
        if (form[i] != '.') decimal.digits += form[i];
    decimal.exponent = std::stoi(form.substr(e + 1));
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
    return decimal;
}

}  // namespace

QString formatGeneral(double value, QChar decimalSeparator) {
    // These three cases must leave before toDecimal: a NaN or an infinity has no exponent to
    // parse, and negative zero would keep its sign.
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0) return QStringLiteral("0");

    const Decimal d = toDecimal(value);
    const QString digits = QString::fromLatin1(d.digits.data(), qsizetype(d.digits.size()));
    const int count = int(digits.size());
    QString out = d.negative ? QStringLiteral("-") : QString();

    if (d.exponent >= significantDigits || d.exponent < -4) {
        out += digits.front();
        if (count > 1) out += decimalSeparator + digits.mid(1);
        out += u'E' + QString::number(d.exponent);
    } else if (d.exponent >= 0) {
        // For 1200 the digits are "12" and whole is 4, so two zeros are added; for 12.5 whole is 2
        // and the "5" follows the separator.
        const int whole = d.exponent + 1;
        out += digits.left(whole);
        if (count < whole) out += QString(whole - count, u'0');
        if (count > whole) out += decimalSeparator + digits.mid(whole);
    } else {
        // 0.0012 has exponent -3, so two zeros go between the separator and "12".
        out += u'0' + QString(decimalSeparator) + QString(-d.exponent - 1, u'0') + digits;
    }
    return out;
}

}  // namespace text
