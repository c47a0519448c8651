#pragma once

#include "TableStore.h"

#include <QByteArray>
#include <QString>

namespace engine {

// Salted Argon2id verifiers of table passwords. A verifier is libsodium's text form,
// which carries the salt and the cost parameters, so it alone checks a password later.
// The password itself is never kept.
//
// A pair that matched once (made here, or checked at full cost) is remembered for the life
// of the process (VerifiedPasswords), so checking it again costs microseconds; a password
// that did not match is hashed at full cost each time it is tried.
class PasswordVerifier {
public:
    // Throws EngineError when hashing fails (out of memory).
    static QByteArray make(const QString& password, TableStore::HashCost cost);
    // False for a wrong password and for a damaged verifier.
    static bool matches(const QByteArray& verifier, const QString& password);
    // A verifier in libsodium's text form that a password can be checked against: false for a
    // damaged one, which no password matches.
    static bool wellFormed(const QByteArray& verifier);
    // How many checks so far ran the slow hash (the others were remembered).
    static int fullCostChecks();
};

}  // namespace engine
