/*
 * Presents a Qt device as a read-only C stream through fopencookie, with the given header laid
 * over the device's first bytes. The stream's position is the device's own, so nothing else may
 * move the device while the stream is open.
 */
#include "ParadoxStream.h"

#include <cstring>
#include <new>
#include <stdio.h>

namespace tools {

namespace {

struct Cookie {
    QIODevice* device;
    QByteArray header;
};

ssize_t readCookie(void* cookie, char* buffer, size_t size) {
    auto* c = static_cast<Cookie*>(cookie);
    const qint64 at = c->device->pos();
    const qint64 read = c->device->read(buffer, qint64(size));
    if (read > 0 && at < c->header.size()) {
        // Only the overlap is replaced: with an 88-byte header, 100 bytes read at position 80 take
        // their first 8 from it.
        const qint64 replaced = std::min<qint64>(read, c->header.size() - at);
        std::memcpy(buffer, c->header.constData() + at, size_t(replaced));
    }
    return ssize_t(read);
}

int seekCookie(void* cookie, off64_t* offset, int whence) {
    auto* c = static_cast<Cookie*>(cookie);
    // The absolute position goes back through offset, whatever whence was.
    qint64 to = *offset;
    if (whence == SEEK_CUR)
        to += c->device->pos();
    else if (whence == SEEK_END)
        to += c->device->size();
    if (to < 0 || !c->device->seek(to))
        return -1;
    *offset = to;
    return 0;
}

int closeCookie(void* cookie) {
    delete static_cast<Cookie*>(cookie);
    return 0;
}

}  // namespace

std::FILE* openParadoxStream(QIODevice& device, const QByteArray& header) {
    if (!device.seek(0))
        return nullptr;
    auto* cookie = new (std::nothrow) Cookie{&device, header};
    if (!cookie)
        return nullptr;
    std::FILE* stream = fopencookie(cookie, "rb", {readCookie, nullptr, seekCookie, closeCookie});
    // Without a stream closeCookie is never called, so the cookie is freed here.
    if (!stream)
        delete cookie;
    return stream;
}

}  // namespace tools
