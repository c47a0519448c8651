/*
 * Turns stored values into cell text; null prices and counts become empty cells rather than zeros.
 */
#include "reports/ReportFormat.h"

namespace reports {

QLocale reportLocale()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::Russian, QLocale::Russia);
    return locale;
}

QString moneyText(const QVariant& value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    return locale.toCurrencyString(value.toDouble(), locale.currencySymbol(), 2);
}

QString countText(const QVariant& value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    return locale.toString(value.toLongLong());
}

QString phoneText(const QString& stored)
{
    // The trimmed text is only for the test and the grouping: " 0123456789 " gives "0123 456 789",
    // while text that fails the test comes back with its spaces.
    const QString trimmed = stored.trimmed();
    if (trimmed.size() != 10)
        return stored;
    for (QChar c : trimmed) {
        if (!c.isDigit())
            return stored;
    }
    return trimmed.left(4) + u' ' + trimmed.mid(4, 3) + u' ' + trimmed.mid(7);
}

}  // namespace reports
