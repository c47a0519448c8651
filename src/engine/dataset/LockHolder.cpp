#include "LockHolder.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace engine {

namespace {

// The login of the process's user as the system knows it, not as the environment says.
QString systemLogin()
{
    // The effective user counts, and its number serves as the login when the system has no entry
    // for it.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}

Workstation& workstation()
{
    static Workstation self{cleanForDisplay(systemLogin(), kHolderLoginLength),
                            cleanForDisplay(QSysInfo::machineHostName(), kHolderHostLength)};
    return self;
}

// Whether a character shows as itself: not a control, format (bidi), line or paragraph
// separator, unassigned, private or surrogate code.
bool shownAsIs(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

}  // namespace

const Workstation& thisWorkstation()
{
    return workstation();
}

void standInForWorkstation(const Workstation& other)
{
    workstation() = {cleanForDisplay(other.login, kHolderLoginLength), cleanForDisplay(other.host, kHolderHostLength)};
}

QString cleanForDisplay(const QString& text, int maxLength)
{
    QString shown;
    int count = 0;
    // Walks whole code points, so a surrogate pair counts as one character and is never cut in
    // half.
    for (const char32_t c : text.toUcs4()) {
        // The ellipsis comes on top of the limit, and only if more text follows: with a limit of
        // 3, "abc" stays whole and "abcd" becomes "abc…".
        if (count++ == maxLength) {
            shown += QChar(0x2026);
            break;
        }
        if (shownAsIs(c))
            shown += QString::fromUcs4(&c, 1);
        else
            shown += u'?';
    }
    return shown;
}

QString holderTime(const QDateTime& since, const QString& dateFormat)
{
    // The date is compared in local time, so "today" is the reader's day.
    const QDateTime local = since.toLocalTime();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == QDate::currentDate())
        return time;
    return local.toString(dateFormat) + u' ' + time;
}

QString describeHolder(const LockHolder& holder)
{
    QStringList parts;
    if (!holder.login.isEmpty())
        parts << holder.login;
    if (!holder.host.isEmpty())
        parts << QStringLiteral("on ") + holder.host;
    // A time alone names nobody, so without login and host the result is empty even when the time
    // is known.
    if (parts.isEmpty())
        return {};
    if (holder.since.isValid())
        parts << QStringLiteral("since ") + holderTime(holder.since, QStringLiteral("yyyy-MM-dd"));
    return parts.join(u' ');
}

}  // namespace engine
