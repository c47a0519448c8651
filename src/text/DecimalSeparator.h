#pragma once

#include <QChar>

namespace text {

// The decimal separator of the default locale (QLocale::setDefault changes it).
// Prices are typed and shown with it.
QChar decimalSeparator();

}  // namespace text
