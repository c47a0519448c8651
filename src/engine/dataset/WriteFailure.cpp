/*
 * Turns an errno value into a sentence for the user, with the full-disk and read-only cases worded
 * apart and strerror's text for the rest.
 */
#include "WriteFailure.h"

#include <cerrno>
#include <cstring>

namespace engine {

QString writeFailure(const QString& file, int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("The disk is full while writing %1").arg(file);
    if (error == EROFS)
        return QStringLiteral("Cannot write %1: the disk is read-only").arg(file);
    return QStringLiteral("Cannot write %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace engine
