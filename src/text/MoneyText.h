#pragma once

#include <QString>
#include <QtGlobal>

namespace text {

// How the program shows money and counts, whatever the workstation's locale: the amounts are
// roubles and the program is Russian, so the Russian form always. Digits are grouped by three
// with a no-break space, as the Russian locale writes them.

// "1 234,50 р.": two decimals, rounded half away from zero on the amount's decimal value
// (its 15 significant digits, the form the editor's price box shows), so 2.675 is "2,68 р."
// although the nearest double lies a little below 2.675. A NaN or an infinity shows in the
// general text form.
QString moneyText(double value);

// "668 215 994".
QString groupedWhole(qint64 value);

}  // namespace text
