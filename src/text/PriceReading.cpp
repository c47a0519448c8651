#include "PriceReading.h"

#include <charconv>
#include <string>

namespace text {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Far beyond the decimal exponents a double can hold, yet small enough that adding
// a text's digit count cannot overflow.
constexpr qint64 exponentCap = 1'000'000'000'000;

}  // namespace

std::optional<double> readPrice(const QString& text, QChar decimalSeparator) {
    qsizetype i = 0;
    qsizetype end = text.size();
    while (i < end && text[i] == u' ') ++i;
    while (end > i && text[end - 1] == u' ') --end;

    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    // The mantissa is kept as 0.<significant> x 10^pointExponent, leading zeros dropped,
    // so that a long run of digits or a far exponent is handed to from_chars in a form
    // whose size says at once whether it can fit a double.
    std::string significant;
    qint64 pointExponent = 0;
    bool mantissaSeen = false;
    for (; i < end && isDigit(text[i]); ++i) {
        mantissaSeen = true;
        if (significant.empty() && text[i] == u'0') continue;
        significant += char(text[i].unicode());
        ++pointExponent;
    }
    if (i < end && text[i] == decimalSeparator) {
        mantissaSeen = true;
        for (++i; i < end && isDigit(text[i]); ++i) {
            if (significant.empty() && text[i] == u'0')
                --pointExponent;
            else
                significant += char(text[i].unicode());
        }
    }
    if (!mantissaSeen) return std::nullopt;

    qint64 exponent = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) {
            exponentNegative = text[i] == u'-';
            ++i;
        }
        for (; i < end && isDigit(text[i]); ++i)
            exponent = std::min(exponent * 10 + (text[i].unicode() - u'0'), exponentCap);
        if (exponentNegative) exponent = -exponent;
    }
    if (i != end) return std::nullopt;

    const double zero = negative ? -0.0 : 0.0;
    if (significant.empty()) return zero;
    const qint64 scale = pointExponent + exponent;  // the value lies in [10^(scale-1), 10^scale)
    if (scale > 400) return std::nullopt;
    if (scale < -400) return zero;

    const std::string normalised =
        (negative ? "-0." : "0.") + significant + 'e' + std::to_string(scale);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(normalised.data(), normalised.data() + normalised.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (scale > 0) return std::nullopt;
        return zero;
    }
    if (ec != std::errc() || ptr != normalised.data() + normalised.size()) return std::nullopt;
    return value;
}

}  // namespace text
