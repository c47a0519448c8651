#pragma once

#include <QString>

namespace bench::windows {

// Starts the program's windows on the tables in `aliasDirectory` (made by
// programdata::prepare for `medicines` medicines), drives them through the actions the
// window benchmarks time and prints one line for each measurement on stdout:
// "time<TAB>action<TAB>seconds" and "memory<TAB>point<TAB>bytes". Needs a QApplication.
// Returns non-zero, with the reason on stderr, when an action did not do what it should.
int runScenario(const QString& aliasDirectory, int medicines);

}  // namespace bench::windows
