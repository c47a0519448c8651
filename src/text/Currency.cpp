#include "Currency.h"

#include "ConversionError.h"
#include "DecimalSeparator.h"
#include "NumberFormat.h"

#include <cmath>
#include <limits>

namespace text {

namespace {

using Wide = unsigned __int128;

[[noreturn]] void outOfRange(double value) {
    throw ConversionError(QStringLiteral("'%1' is out of the currency range")
                              .arg(formatGeneral(value, decimalSeparator())));
}

// |value| x 10000 rounded half to even, computed exactly: |value| = m / 2^shift with a
// 53-bit m, and m x 10000 fits 67 bits, so the product and its remainder are exact.
Wide roundedUnits(double magnitude, double value) {
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);  // in [0.5, 1)
    const auto mantissa = static_cast<quint64>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;
    const Wide product = Wide(mantissa) * Wide(currencyUnitsPerOne);

    if (shift <= 0) {
        if (shift < -60) outOfRange(value);
        return product << -shift;
    }
    if (shift >= 100) return 0;  // the product is below 2^67, far under one half
    Wide whole = product >> shift;
    const Wide remainder = product - (whole << shift);
    const Wide half = Wide(1) << (shift - 1);
    if (remainder > half || (remainder == half && (whole & 1) != 0)) ++whole;
    return whole;
}

}  // namespace

qint64 toCurrencyUnits(double value) {
    if (!std::isfinite(value)) outOfRange(value);
    if (value == 0) return 0;
    const bool negative = value < 0;
    const Wide units = roundedUnits(std::fabs(value), value);

    constexpr Wide largest = Wide(std::numeric_limits<qint64>::max());
    if (units > largest + (negative ? 1 : 0)) outOfRange(value);
    if (units == largest + 1) return std::numeric_limits<qint64>::min();
    return negative ? -qint64(units) : qint64(units);
}

double roundToCurrency(double value) {
    return double(toCurrencyUnits(value)) / double(currencyUnitsPerOne);
}

}  // namespace text
