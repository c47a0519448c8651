#include "PgApplicationName.h"

namespace engine {

namespace {

const QByteArray kPrefix = "lorvak ";
constexpr qsizetype kServerLimit = 63;

// At most `length` bytes of an encoded text, never ending inside an escape ("%D0").
QByteArray cutEncoded(const QByteArray& encoded, qsizetype length)
{
    QByteArray cut = encoded.left(length);
    const qsizetype percent = cut.lastIndexOf('%');
    if (percent >= 0 && percent + 3 > cut.size())
        cut.truncate(percent);
    return cut;
}

}  // namespace

QByteArray pgApplicationName(const Workstation& workstation)
{
    QByteArray login = workstation.login.toUtf8().toPercentEncoding();
    QByteArray host = workstation.host.toUtf8().toPercentEncoding();
    const qsizetype room = kServerLimit - kPrefix.size() - 1;  // the '@'
    // A login keeps at least half of the room, a host what the login leaves.
    login = cutEncoded(login, std::max(room / 2, room - host.size()));
    host = cutEncoded(host, room - login.size());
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
