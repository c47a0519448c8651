#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace text {

// Reads a floating-point number typed into a price box: leading and trailing spaces
// (U+0020), an optional sign, digits with an optional decimal separator and more
// digits, then an optional "E"/"e", sign and exponent digits (none means exponent 0).
// Only the given separator is accepted. A digit or the separator must come before the
// exponent; the separator alone reads as 0. A value too large for a double fails;
// one too small for it reads as 0.
std::optional<double> readPrice(const QString& text, QChar decimalSeparator);

}  // namespace text
