#include "DecimalSeparator.h"

#include <QLocale>

namespace text {

QChar decimalSeparator() {
    const QString point = QLocale().decimalPoint();
    // Some locales' separator is more than one UTF-16 unit; such a locale gets its first one.
    return point.isEmpty() ? QChar(u'.') : point.front();
}

}  // namespace text
