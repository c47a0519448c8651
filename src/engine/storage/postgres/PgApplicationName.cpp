#include "PgApplicationName.h"

namespace engine {

namespace {

const QByteArray kPrefix = "lorvak ";
constexpr qsizetype kServerLimit = 63;

// The percent-encoded UTF-8 of the longest start of `text` that fits in `room` bytes, whole
// characters only.
QByteArray encodedStart(const QString& text, qsizetype room)
{
    QByteArray encoded;
    for (const char32_t c : text.toUcs4()) {
        const QByteArray one = QString::fromUcs4(&c, 1).toUtf8().toPercentEncoding();
        if (encoded.size() + one.size() > room)
            break;
        encoded += one;
    }
    return encoded;
}

}  // namespace

QByteArray pgApplicationName(const Workstation& workstation)
{
    const qsizetype room = kServerLimit - kPrefix.size() - 1;  // the '@'
    // The login first, leaving the host a start of 16 bytes at least; the host what is left.
    const qsizetype hostStart = std::min<qsizetype>(encodedStart(workstation.host, room).size(), 16);
    const QByteArray login = encodedStart(workstation.login, room - hostStart);
    const QByteArray host = encodedStart(workstation.host, room - login.size());
    return kPrefix + login + '@' + host;
}

std::optional<Workstation> workstationOfApplicationName(const QString& name)
{
    const QByteArray bytes = name.toLatin1();
    if (!bytes.startsWith(kPrefix))
        return std::nullopt;
    const QByteArray parts = bytes.mid(kPrefix.size());
    const qsizetype at = parts.lastIndexOf('@');
    if (at < 0)
        return std::nullopt;
    const auto decoded = [](const QByteArray& part, int length) {
        return cleanForDisplay(QString::fromUtf8(QByteArray::fromPercentEncoding(part)), length);
    };
    return Workstation{decoded(parts.left(at), kHolderLoginLength), decoded(parts.mid(at + 1), kHolderHostLength)};
}

}  // namespace engine
