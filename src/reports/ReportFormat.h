#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace reports {

// The locale reports are printed in: the user's, or Russian where none is set (the "C"
// locale of a scheduled job), since the program and its data are Russian.
QLocale reportLocale();

// A price in the locale's currency form ("1 234,50 ₽"); empty for a null value.
QString moneyText(const QVariant& value, const QLocale& locale);
// A whole number with the locale's digit grouping; empty for a null value.
QString countText(const QVariant& value, const QLocale& locale);
// A phone in the clients window's mask form "#### ### ###": ten digits are grouped so, any
// other text (already masked, or not a phone number) is shown as it is stored.
QString phoneText(const QString& stored);

}  // namespace reports
