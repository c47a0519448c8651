#pragma once

#include <QString>
#include <QStringList>

namespace engine {

// What an error text may say about a connection URI (or a libpq "key=value" string): the
// server, port, database and user it names, never its password. libpq's own messages about a
// URI may quote the URI, so they are shown only when they carry no part of the password.
class PgConnectionTarget {
public:
    explicit PgConnectionTarget(const QString& uri);

    // "user@host:port/database" with the parts the URI gives, "service NAME" for a service
    // entry; "an invalid connection URI" when libpq cannot read it.
    const QString& text() const { return text_; }
    // Whether libpq can read the URI at all.
    bool isValid() const { return valid_; }
    // libpq's complaint about the URI when it cannot read it (empty otherwise), already safe.
    const QString& parseError() const { return parseError_; }

    // `message`, or an empty text when it holds any part of the URI's password.
    QString safeMessage(const QString& message) const;

    // The user libpq logged in as (or tried to) when the URI names none: its default, the
    // login of the workstation, or what a password or service file gave.
    void setUserTried(const QString& user);
    // The user the URI names, or the one tried; empty when neither is known.
    const QString& user() const { return user_; }

    // The URI as given, for one more connection to the same server (never for a message).
    const QString& uri() const { return uri_; }

private:
    QString uri_;
    QString text_;
    QString user_;
    QString parseError_;
    bool valid_ = false;
    QStringList passwords_;  // every form of the password the URI holds, raw and decoded
};

}  // namespace engine
