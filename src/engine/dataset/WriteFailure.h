#pragma once

#include <QString>

namespace engine {

// What the system's error number means for writing `file`, for the user: "The disk is full
// while writing FILE", "Cannot write FILE: the disk is read-only", else the system's reason.
QString writeFailure(const QString& file, int error);

}  // namespace engine
