/*
 * Turns a libpq connection string into a server name fit for error texts and keeps the passwords
 * found in it, so that messages holding one can be withheld. The constructor first collects
 * password candidates by pattern, then lets libpq parse the string, which yields the display text
 * and user or else a parse error. That error passes through the same password check as other
 * messages, so the candidates have to be in place before it is stored. A user learnt later can be
 * added to the text once.
 */
#include "PgConnectionTarget.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

#include <libpq-fe.h>

namespace engine {

namespace {

// Password candidates read without libpq, so that even a URI libpq rejects is scrubbed:
// the userinfo's part after ':' (libpq ends the userinfo at the first '@' before any '/'),
// and every "password=" value of a query string or a key=value string.
QStringList passwordsIn(const QString& uri)
{
    QStringList found;
    static const QRegularExpression scheme(QStringLiteral("^postgres(ql)?://"));
    const QRegularExpressionMatch schemeMatch = scheme.match(uri);
    if (schemeMatch.hasMatch()) {
        const QString rest = uri.mid(schemeMatch.capturedLength());
        const qsizetype at = rest.indexOf(QLatin1Char('@'));
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (at >= 0 && (slash < 0 || at < slash)) {
            const QString userInfo = rest.left(at);
            const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                found << userInfo.mid(colon + 1);
        }
    }
    // A quoted value may hold backslash escapes and may lack its closing quote; an unquoted one
    // ends at '&' or white space.
    static const QRegularExpression keyValue(
        QStringLiteral("password\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'?|[^&\\s]*)"));
    for (auto it = keyValue.globalMatch(uri); it.hasNext();) {
        QString value = it.next().captured(1);
        if (value.startsWith(QLatin1Char('\''))) {
            value = value.mid(1);
            if (value.endsWith(QLatin1Char('\'')))
                value.chop(1);
        }
        found << value;
    }
    QStringList all;
    for (const QString& value : std::as_const(found)) {
        // An empty candidate must not get through: every string contains the empty string, so
        // safeMessage() would blank every message.
        if (value.isEmpty())
            continue;
        // Both spellings are kept, "p%40ss" and "p@ss", since a message may quote either.
        all << value << QUrl::fromPercentEncoding(value.toUtf8());
    }
    all.removeDuplicates();
    return all;
}

QString optionValue(PQconninfoOption* options, const char* name)
{
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (qstrcmp(option->keyword, name) == 0 && option->val)
            return QString::fromUtf8(option->val);
    }
    return {};
}

// The user of a URI libpq cannot read: what precedes the '@' (and any ':') of its userinfo.
QString userIn(const QString& uri)
{
    static const QRegularExpression userInfo(QStringLiteral("^postgres(?:ql)?://([^:@/?]+)(?::[^@/]*)?@"));
    const QRegularExpressionMatch match = userInfo.match(uri);
    return match.hasMatch() ? QUrl::fromPercentEncoding(match.captured(1).toUtf8()) : QString();
}

// A service name stands alone, without user or host. Otherwise user "ann", host "db", port "5432"
// and database "x" give "ann@db:5432/x"; hostaddr counts only where no host is set.
QString describe(PQconninfoOption* options)
{
    QString user, host, port, database, service;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val || !*option->val)
            continue;
        const QString value = QString::fromUtf8(option->val);
        const QByteArray keyword(option->keyword);
        if (keyword == "user")
            user = value;
        else if (keyword == "host")
            host = value;
        else if (keyword == "hostaddr" && host.isEmpty())
            host = value;
        else if (keyword == "port")
            port = value;
        else if (keyword == "dbname")
            database = value;
        else if (keyword == "service")
            service = value;
    }
    if (!service.isEmpty())
        return QStringLiteral("service %1").arg(service);
    QString text;
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    text += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty())
        text += QLatin1Char(':') + port;
    if (!database.isEmpty())
        text += QLatin1Char('/') + database;
    return text;
}

}  // namespace

PgConnectionTarget::PgConnectionTarget(const QString& uri) : uri_(uri), passwords_(passwordsIn(uri))
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &error);
    if (options) {
        // libpq's own reading adds the unescaped form: for password='a\'b' the pattern keeps a\'b,
        // libpq gives a'b.
        for (PQconninfoOption* option = options; option->keyword; ++option) {
            if (qstrcmp(option->keyword, "password") == 0 && option->val && *option->val)
                passwords_ << QString::fromUtf8(option->val);
        }
        text_ = describe(options);
        user_ = optionValue(options, "user");
        valid_ = true;
        PQconninfoFree(options);
    } else {
        text_ = QStringLiteral("an invalid connection URI");
        user_ = userIn(uri);
        parseError_ = safeMessage(QString::fromUtf8(error ? error : "").trimmed());
    }
    PQfreemem(error);
}

// Does nothing when a user is already known, so a second call changes nothing. "db/x" becomes
// "ann@db/x", and "service main" becomes "service main as ann".
void PgConnectionTarget::setUserTried(const QString& user)
{
    if (!user_.isEmpty() || user.isEmpty() || !valid_)
        return;
    user_ = user;
    text_ = text_.startsWith(QLatin1String("service ")) ? text_ + QStringLiteral(" as ") + user : user + u'@' + text_;
}

// A message containing a password is dropped whole, not masked, so callers must expect an empty
// string.
QString PgConnectionTarget::safeMessage(const QString& message) const
{
    for (const QString& password : passwords_) {
        if (message.contains(password))
            return {};
    }
    return message;
}

}  // namespace engine
