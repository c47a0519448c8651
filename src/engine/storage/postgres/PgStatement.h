#pragma once

#include <QByteArray>
#include <QString>

namespace engine {

// A statement a connection prepares once, on its first execution, under `name`, and then
// executes by name with bound parameters. The parameter types are fixed by that first
// execution: later ones must bind the same types. A name stands for one text on a connection.
struct PgStatement {
    QByteArray name;
    QString sql;
};

}  // namespace engine
