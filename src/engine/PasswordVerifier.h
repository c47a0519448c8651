#pragma once

#include "TableFile.h"

#include <QByteArray>
#include <QString>

namespace engine {

// Salted Argon2id verifiers of table passwords. A verifier is libsodium's text form,
// which carries the salt and the cost parameters, so it alone checks a password later.
// The password itself is never kept.
class PasswordVerifier {
public:
    // Throws EngineError when hashing fails (out of memory).
    static QByteArray make(const QString& password, TableFile::HashCost cost);
    // False for a wrong password and for a damaged verifier.
    static bool matches(const QByteArray& verifier, const QString& password);
};

}  // namespace engine
