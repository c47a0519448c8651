/*
 * Turns stored values into the texts that reports print.
 */
#include "reports/ReportFormat.h"

#include "text/MoneyText.h"

namespace reports {

QString moneyText(const QVariant& value)
{
    if (value.isNull())
        return {};
    return text::moneyText(value.toDouble());
}

QString countText(const QVariant& value)
{
    if (value.isNull())
        return {};
    return text::groupedWhole(value.toLongLong());
}

QString phoneText(const QString& stored)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.size() != 10)
        return stored;
    for (QChar c : trimmed) {
        if (!c.isDigit())
            return stored;
    }
    // Splits the ten digits 4-3-3: "0123456789" becomes "0123 456 789".
    return trimmed.left(4) + u' ' + trimmed.mid(4, 3) + u' ' + trimmed.mid(7);
}

}  // namespace reports
