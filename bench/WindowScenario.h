#pragma once

#include <QString>
#include <functional>

namespace bench::windows {

// Starts the program's windows on the tables at the alias location `location` (a folder made
// by programdata::prepare for `medicines` medicines, or a server schema made by
// programdata::prepareOnServer), drives them through the actions the window benchmarks time
// and prints one line for each measurement on stdout: "time<TAB>action<TAB>seconds",
// "calls", "connections" and "wire" (round trips, the last as `wireRoundTrips` counts them
// on the wire, when given) and "memory<TAB>point<TAB>bytes". Needs a QApplication.
// Returns non-zero, with the reason on stderr, when an action did not do what it should.
int runScenario(const QString& location, int medicines, std::function<long()> wireRoundTrips = {});

}  // namespace bench::windows
