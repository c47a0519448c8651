#pragma once

#include "engine/dataset/LockHolder.h"

#include <QByteArray>
#include <optional>
#include <vector>

// Who holds a lock file, written into the file itself. Each holder claims a slot of the file
// (a fixed byte range) with an open-file-description write lock on that range and writes its
// record there. The lock belongs to the holder's open file, as its flock() does, so the
// system drops both when the holder closes the file or dies: a record whose slot is not
// locked is a dead holder's and is never read. Records are whatever a user who may write the
// file put there: bounded to a slot, read as text and cleaned, never acted on.
// (On a local file system these range locks and flock() do not meet.)
namespace engine::lockfile {

constexpr int kSlotSize = 512;
constexpr int kSlots = 64;

// "lorvak holder 1", then login=, host=, since= (seconds since the epoch) and mode= lines.
QByteArray encodeRecord(const LockHolder& holder);
// Nothing when the bytes are no record; the texts cleaned, an unreadable time left invalid.
std::optional<LockHolder> decodeRecord(const QByteArray& slot);

// Claims the first free slot through `descriptor` (open for writing) and writes the record
// there. Nothing when no slot is free or the file cannot take it: the record only names.
void writeRecord(int descriptor, const LockHolder& holder);
// The records of the slots that someone holds now, through any descriptor of the file.
std::vector<LockHolder> liveRecords(int descriptor);

}  // namespace engine::lockfile
