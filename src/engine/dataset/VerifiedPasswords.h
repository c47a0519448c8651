#pragma once

#include <QByteArray>
#include <QString>

namespace engine {

// The passwords this process has seen match a verifier, remembered for the life of the
// process, so that a session reopened with the same password does not pay the deliberately
// slow hash again. Only a keyed hash of the pair is kept, under a random key drawn for this
// process and held in guarded memory: never the password, never anything written to disk.
// A password is only ever checked here when a caller has been given it; a session without
// one still asks for it.
class VerifiedPasswords {
public:
    static void remember(const QByteArray& verifier, const QString& password);
    static bool contains(const QByteArray& verifier, const QString& password);
};

}  // namespace engine
