#pragma once

#include <QtGlobal>

namespace text {

// Money is kept in ten-thousandths of the currency unit.
constexpr qint64 currencyUnitsPerOne = 10000;

// value x 10000 rounded to the nearest whole number, a half to the even neighbour.
// The rounding is decided on the exact binary value, so 0.00015 (a little below the
// decimal it was typed as) gives 1, not 2. A NaN, an infinity or a value whose units do
// not fit 64 bits throws ConversionError.
qint64 toCurrencyUnits(double value);

// The value rounded to ten-thousandths: toCurrencyUnits(value) / 10000.
double roundToCurrency(double value);

}  // namespace text
