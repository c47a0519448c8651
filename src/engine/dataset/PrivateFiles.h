#pragma once

#include <QString>

namespace engine {

// The user's folders and table files hold clients' names, phones and addresses, so what the
// program creates for them is readable by the user alone, whatever the umask.

// Creates the directory and every missing parent with mode 0700. Directories that exist
// keep their mode. Throws EngineError when one cannot be created.
void makePrivateDirectory(const QString& path);

// Creates a new empty file of mode 0600. Throws EngineError when it exists or cannot be made.
void createPrivateFile(const QString& path);

// Whether users other than this one could change the file or folder: writable by the group
// or by others, or owned by another user (who may make it so). False when it does not exist.
bool othersMayChange(const QString& path);

}  // namespace engine
