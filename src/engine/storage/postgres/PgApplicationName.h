#pragma once

#include "engine/dataset/LockHolder.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace engine {

// The application name the program's connections carry, "lorvak LOGIN@HOST", so that another
// workstation refused a table can name who holds it (pg_stat_activity shows every session's
// application name to every role). The server keeps 63 bytes of printable ASCII: the login and
// host are percent-encoded and cut to fit, whole characters only, the host first.
QByteArray pgApplicationName(const Workstation& workstation);
// The workstation an application name tells, cleaned for display; nothing when it is not one
// of the program's.
std::optional<Workstation> workstationOfApplicationName(const QString& name);

}  // namespace engine
