#pragma once

#include <QString>
#include <QVariant>

namespace reports {

// A price in roubles in the program's one money form ("1 234,50 р.", text::moneyText),
// whatever the workstation's locale; empty for a null value.
QString moneyText(const QVariant& value);
// A whole number with Russian digit grouping ("1 543"); empty for a null value.
QString countText(const QVariant& value);
// A phone in the clients window's mask form "#### ### ###": ten digits are grouped so, any
// other text (already masked, or not a phone number) is shown as it is stored.
QString phoneText(const QString& stored);

}  // namespace reports
