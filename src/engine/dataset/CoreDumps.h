#pragma once

namespace engine {

// A process that holds a table password (the program, the tools given a password file) calls
// this first thing in main: a core dump would carry the password and the rows read to
// whoever may read the dump. The process becomes non-dumpable (which also keeps other
// processes of the same user from attaching to it) and its core size limit drops to zero,
// for core handlers that write dumps of non-dumpable processes too. Best effort: it cannot
// fail on a Linux kernel the program runs on.
void keepOutOfCoreDumps();

}  // namespace engine
