#pragma once

#include <QChar>
#include <QString>

namespace text {

// The general text form of a number: rounded to 15 significant digits, trailing zeros
// dropped, with the given decimal separator, no digit grouping and no currency sign.
// Numbers whose decimal exponent is 15 or more, or below -4, take the exponent form:
// mantissa, "E", a minus sign only for a negative exponent, then its digits without
// leading zeros (1E20, 1,5E-5). So 0.0001 is "0,0001" and 0.00001 is "1E-5".
// Zero of either sign is "0"; a NaN is "NAN" and the infinities are "INF" and "-INF".
QString formatGeneral(double value, QChar decimalSeparator);

}  // namespace text
