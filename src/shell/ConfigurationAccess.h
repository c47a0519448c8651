#pragma once

#include <QString>
#include <QStringList>

namespace shell {

// Whoever may change the program's configuration may point an alias at tables of his own or
// replace the tables' password, so the program tells its user when others could.

// The configuration folder and those of its files ("engine.ini", "lorvak.ini") that users
// other than this one could change: writable by the group or by others, or owned by another
// user (who may make them so). What does not exist is left out.
QStringList configurationOthersMayChange(const QString& configDirectory);

// Says so once through the dialog service, naming them, when there are any. Called at
// start-up before the configuration is read (reading it makes "lorvak.ini" private).
void warnWhenOthersMayChangeConfiguration(const QString& configDirectory);

}  // namespace shell
