/*
 * Keeps the holders' records in fixed slots of a lock file. writeRecord claims a slot with a range
 * lock and fills it with encodeRecord's text; liveRecords looks for slots still locked and hands
 * their bytes to decodeRecord. Both sides take their byte ranges from slotRange, so a lock and the
 * record it vouches for cover the same bytes.
 */
#include "LockFileRecords.h"

#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace engine::lockfile {

namespace {

const QByteArray kFirstLine = "lorvak holder 1";
// Seconds since the epoch up to the year 9999.
constexpr qint64 kLatestTime = 253402300799;

struct flock slotRange(int slot, short type)
{
    // Zeroed because the F_OFD_ commands demand an l_pid of 0. Slot 3 covers bytes 1536 to 2047.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(slot) * kSlotSize;
    range.l_len = kSlotSize;
    return range;
}

bool slotHeld(int descriptor, int slot)
{
    // The kernel sets F_UNLCK when a write lock could be had. A lock of this descriptor's own open
    // file is no conflict, and a failed call counts as not held.
    struct flock range = slotRange(slot, F_WRLCK);
    return ::fcntl(descriptor, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

}  // namespace

QByteArray encodeRecord(const LockHolder& holder)
{
    QByteArray record = kFirstLine + '\n';
    record += "login=" + cleanForDisplay(holder.login, kHolderLoginLength).toUtf8() + '\n';
    record += "host=" + cleanForDisplay(holder.host, kHolderHostLength).toUtf8() + '\n';
    record += "since=" + QByteArray::number(holder.since.toSecsSinceEpoch()) + '\n';
    record += QByteArray("mode=") + (holder.exclusive ? "exclusive" : "shared") + '\n';
    return record;  // at most 4 bytes a character: well inside a slot
}

std::optional<LockHolder> decodeRecord(const QByteArray& slot)
{
    // The padding ends the text: a 60-byte record is followed by 452 zero bytes, which are cut off
    // here.
    const QByteArray text = slot.left(kSlotSize).split('\0').value(0);
    const QList<QByteArray> lines = text.split('\n');
    if (lines.value(0) != kFirstLine)
        return std::nullopt;
    LockHolder holder;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        // Only the first "=" divides the line: "host=a=b" gives the value "a=b".
        const QByteArray value = line.mid(equals + 1);
        if (key == "login") {
            holder.login = cleanForDisplay(QString::fromUtf8(value), kHolderLoginLength);
        } else if (key == "host") {
            holder.host = cleanForDisplay(QString::fromUtf8(value), kHolderHostLength);
        } else if (key == "since") {
            bool number = false;
            const qint64 seconds = value.toLongLong(&number);
            if (number && seconds > 0 && seconds <= kLatestTime)
                holder.since = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
        } else if (key == "mode") {
            holder.exclusive = value == "exclusive";
        }
    }
    return holder;
}

void writeRecord(int descriptor, const LockHolder& holder)
{
    // Filling the whole slot wipes what a longer, earlier record left behind, and truncating keeps
    // this one out of the next slot.
    const QByteArray record = encodeRecord(holder).leftJustified(kSlotSize, '\0', true);
    for (int slot = 0; slot < kSlots; ++slot) {
        struct flock range = slotRange(slot, F_WRLCK);
        if (::fcntl(descriptor, F_OFD_SETLK, &range) != 0) {
            if (errno == EAGAIN || errno == EACCES)
                continue;  // another holder's
            return;        // range locks not to be had here
        }
        // Unlocked again with the file when this holder goes.
        ssize_t written;
        do {
            written = ::pwrite(descriptor, record.constData(), size_t(record.size()), off_t(slot) * kSlotSize);
        } while (written < 0 && errno == EINTR);
        return;
    }
}

std::vector<LockHolder> liveRecords(int descriptor)
{
    std::vector<LockHolder> holders;
    QByteArray slot(kSlotSize, '\0');
    for (int i = 0; i < kSlots; ++i) {
        if (!slotHeld(descriptor, i))
            continue;
        // The buffer serves slot after slot, so only the bytes read this time are decoded below; a
        // short read would otherwise end in the previous slot's text.
        const ssize_t read = ::pread(descriptor, slot.data(), size_t(kSlotSize), off_t(i) * kSlotSize);
        if (read <= 0)
            continue;  // claimed, not written yet
        if (std::optional<LockHolder> holder = decodeRecord(slot.left(read)))
            holders.push_back(std::move(*holder));
    }
    return holders;
}

}  // namespace engine::lockfile
