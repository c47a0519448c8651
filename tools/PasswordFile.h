#pragma once

#include <QString>

namespace tools {

// A table password travels only in a file, never on a command line where other users could
// read it. The first line of the file is the password (a CR before its LF is dropped).
// Throws EngineError naming the file when it cannot be read or holds no password.
QString readPasswordFile(const QString& path);

}  // namespace tools
