/*
 * Turns a table password into a text verifier and checks passwords against one, with libsodium
 * doing the hashing. make() and matches() both hand a proven pair to VerifiedPasswords, and
 * matches() asks there before it hashes. Whatever calls the library goes through initSodium()
 * first.
 */
#include "PasswordVerifier.h"

#include "EngineError.h"
#include "VerifiedPasswords.h"

#include <algorithm>
#include <atomic>
#include <sodium.h>

namespace engine {

namespace {

std::atomic<int> fullChecks{0};

void initSodium()
{
    // Runs once, even when threads arrive together; sodium_init() gives 1 when already started, so
    // only a negative result fails, and that failure stays for later calls.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw EngineError(QStringLiteral("Cannot start the password library"));
}

// The password's bytes, wiped when done.
class SecretBytes {
public:
    explicit SecretBytes(const QString& text) : bytes_(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(bytes_.data(), size_t(bytes_.size())); }
    // QByteArray shares its buffer between copies, so wiping one copy would detach it and leave
    // the other's bytes in memory.
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    const char* data() const { return bytes_.constData(); }
    unsigned long long size() const { return bytes_.size(); }

private:
    QByteArray bytes_;
};

}  // namespace

QByteArray PasswordVerifier::make(const QString& password, TableStore::HashCost cost)
{
    initSodium();
    const bool minimal = cost == TableStore::HashCost::Minimal;
    const unsigned long long opsLimit =
        minimal ? crypto_pwhash_argon2id_OPSLIMIT_MIN : crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
    const size_t memLimit =
        minimal ? crypto_pwhash_argon2id_MEMLIMIT_MIN : crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
    const SecretBytes secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), opsLimit, memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw EngineError(QStringLiteral("Not enough memory to protect the table"));
    }
    // Stops at the terminating zero, so the padding after it is not kept.
    const QByteArray verifier(out);
    VerifiedPasswords::remember(verifier, password);
    return verifier;
}

bool PasswordVerifier::matches(const QByteArray& verifier, const QString& password)
{
    initSodium();
    // crypto_pwhash_STRBYTES counts the terminating zero: a text of that length would leave no
    // room for it in `stored`.
    if (verifier.isEmpty() || verifier.size() >= crypto_pwhash_STRBYTES)
        return false;
    if (VerifiedPasswords::contains(verifier, password))
        return true;
    char stored[crypto_pwhash_STRBYTES] = {};
    std::copy(verifier.begin(), verifier.end(), stored);
    const SecretBytes secret(password);
    // Counted before the outcome is known, so wrong passwords count too.
    ++fullChecks;
    if (crypto_pwhash_str_verify(stored, secret.data(), secret.size()) != 0)
        return false;
    VerifiedPasswords::remember(verifier, password);
    return true;
}

bool PasswordVerifier::wellFormed(const QByteArray& verifier)
{
    initSodium();
    if (verifier.isEmpty() || verifier.size() >= crypto_pwhash_STRBYTES)
        return false;
    char stored[crypto_pwhash_STRBYTES] = {};
    std::copy(verifier.begin(), verifier.end(), stored);
    // -1: not a hash string of a known algorithm with readable parameters, salt and hash.
    return crypto_pwhash_str_needs_rehash(stored, crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != -1;
}

int PasswordVerifier::fullCostChecks()
{
    return fullChecks;
}

}  // namespace engine
