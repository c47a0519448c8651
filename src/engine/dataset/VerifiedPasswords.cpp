#include "VerifiedPasswords.h"

#include <array>
#include <mutex>
#include <set>
#include <sodium.h>

namespace engine {

namespace {

using Tag = std::array<unsigned char, crypto_generichash_BYTES>;

// Tables may be opened from more than one thread (the first run builds them in parallel).
struct Store {
    std::mutex mutex;
    unsigned char* key = nullptr;  // crypto_generichash_KEYBYTES, guarded memory
    std::set<Tag> tags;

    // Called with the mutex held; sodium_init has run (the verifier's check needs it too).
    bool ready()
    {
        if (!key) {
            key = static_cast<unsigned char*>(sodium_malloc(crypto_generichash_KEYBYTES));
            if (!key)
                return false;
            crypto_generichash_keygen(key);
            sodium_mprotect_readonly(key);
        }
        return true;
    }
};

Store& store()
{
    static Store instance;  // never freed: the key lives as long as the process
    return instance;
}

// The verifier's length goes first, so that no other split of the same bytes into a
// verifier and a password gives the same tag.
Tag tagOf(const unsigned char* key, const QByteArray& verifier, const QString& password)
{
    QByteArray secret = password.toUtf8();
    const quint32 length = quint32(verifier.size());
    crypto_generichash_state state;
    crypto_generichash_init(&state, key, crypto_generichash_KEYBYTES, crypto_generichash_BYTES);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(verifier.constData()),
                              size_t(verifier.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(secret.constData()),
                              size_t(secret.size()));
    Tag tag;
    crypto_generichash_final(&state, tag.data(), tag.size());
    sodium_memzero(secret.data(), size_t(secret.size()));
    sodium_memzero(&state, sizeof state);
    return tag;
}

}  // namespace

void VerifiedPasswords::remember(const QByteArray& verifier, const QString& password)
{
    Store& s = store();
    const std::lock_guard lock(s.mutex);
    if (s.ready())
        s.tags.insert(tagOf(s.key, verifier, password));
}

bool VerifiedPasswords::contains(const QByteArray& verifier, const QString& password)
{
    Store& s = store();
    const std::lock_guard lock(s.mutex);
    return s.ready() && s.tags.count(tagOf(s.key, verifier, password)) > 0;
}

}  // namespace engine
