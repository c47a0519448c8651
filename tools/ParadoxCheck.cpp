/*
 * Compares a Paradox file's raw header bytes, its size and its data block chain with one another.
 * checkParadoxHeader reads the numbers at fixed offsets, turns away files of another kind, then
 * short files, then unknown versions, and leaves the field descriptions to readFields. The layout
 * it returns is what checkParadoxBlocks needs to follow the chain, through a reader that the
 * caller supplies. Nothing here opens a file or keeps state between calls: a failed check throws
 * EngineError with the path in it.
 */
#include "ParadoxCheck.h"

#include "engine/dataset/EngineError.h"
#include "text/Cp1251.h"

#include <set>

extern "C" {
#include <paradox.h>
}

namespace tools {

using engine::EngineError;

namespace {

// Offsets in the Paradox file header (little-endian).
constexpr int RecordSizeAt = 0x00;
constexpr int HeaderSizeAt = 0x02;
constexpr int FileTypeAt = 0x04;
constexpr int BlockKiBAt = 0x05;
constexpr int RecordCountAt = 0x06;
constexpr int FileBlocksAt = 0x0C;
constexpr int FirstBlockAt = 0x0E;
constexpr int FieldCountAt = 0x21;
constexpr int VersionAt = 0x39;
constexpr int BlockHeaderSize = 6;  // next block, previous block, bytes of records after the first

// Low byte first, whatever the machine's own order: bytes 34 12 give 0x1234. There is no bounds
// check, so the caller must know that `at` and `at + 1` lie inside the array. Without the quint8
// casts a signed char of 0x80 or more would spill its sign into the result.
quint16 u16At(const QByteArray& bytes, qsizetype at) {
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

quint32 u32At(const QByteArray& bytes, qsizetype at) {
    return quint32(u16At(bytes, at)) | quint32(u16At(bytes, at + 2)) << 16;
}

EngineError damaged(const QString& path, const QString& why) {
    return EngineError(QStringLiteral("%1 is damaged: %2").arg(path, why));
}

// Tables and the secondary index files of version 4 and later have a longer header, with
// the field names after the field types; the others have the field types only, earlier.
bool hasLongHeader(int fileType, int version) {
    // `version` is the header's byte, not the product's number: Paradox 7 writes 12.
    return version >= 5 && fileType != pxfFileTypPrimIndex && fileType != pxfFileTypSecIndex &&
           fileType != pxfFileTypSecIndexG;
}

// Needs headerSize, recordSize and blockSize set already and a header array of at least headerSize
// bytes; checkParadoxHeader sees to both before it calls this.
void readFields(const QByteArray& header, int fileType, int version, const QString& path, ParadoxLayout& layout) {
    const int count = u16At(header, FieldCountAt);
    if (count == 0)
        throw damaged(path, QStringLiteral("its header names no fields"));
    layout.hasFieldNames = hasLongHeader(fileType, version);
    const qsizetype typesAt = layout.hasFieldNames ? 0x78 : 0x58;
    // Field types and lengths, then (long header) a pointer, one pointer per field, the
    // table's name and the fields' names, each ending in a zero byte.
    const qsizetype tableNameLength = version >= 0x0C ? 261 : 79;
    // For 3 fields in a version 12 table: 120 (0x78) + 6 for types and lengths + 4 + 12 for the
    // pointers + 261 for the table's name, so the field names start at 403.
    const qsizetype namesAt = typesAt + 2 * qsizetype(count) + 4 + 4 * qsizetype(count) + tableNameLength;
    const qsizetype needed = layout.hasFieldNames ? namesAt : typesAt + 2 * qsizetype(count);
    // Keeps the type and length reads of the loop inside the header. The names vary in length, so
    // the end of each is checked when it is reached.
    if (needed > layout.headerSize)
        throw damaged(path, QStringLiteral("its header has no room for its %1 fields").arg(count));

    qsizetype nameAt = namesAt;
    int recordSize = 0;
    for (int i = 0; i < count; ++i) {
        ParadoxField field;
        field.type = quint8(header[typesAt + 2 * i]);
        field.length = quint8(header[typesAt + 2 * i + 1]);
        if (layout.hasFieldNames) {
            // The array may hold bytes past the header, so a zero byte found at or beyond
            // headerSize counts as no end at all.
            const qsizetype end = header.indexOf('\0', nameAt);
            if (end < 0 || end >= layout.headerSize)
                throw damaged(path, QStringLiteral("its header has no room for the names of its %1 fields").arg(count));
            field.name = text::fromCp1251(header.mid(nameAt, end - nameAt));
            nameAt = end + 1;
        }
        const QString problem = paradoxFieldLengthProblem(field.type, field.length);
        if (!problem.isEmpty()) {
            const QString which = field.name.isEmpty() ? QString::number(i + 1)
                                                       : QStringLiteral("%1 (%2)").arg(i + 1).arg(field.name);
            throw damaged(path, QStringLiteral("field %1 %2").arg(which, problem));
        }
        recordSize += field.length;
        layout.fields.append(field);
    }
    // ParadoxFile takes its offsets and record buffer from the field lengths, while the blocks are
    // divided by the header's record size, so the two must agree. This also rules out a record
    // size of zero, by which checkParadoxBlocks would divide: an accepted field takes at least one
    // byte.
    if (recordSize != layout.recordSize) {
        throw damaged(path, QStringLiteral("its fields take %1 bytes, its records %2")
                                .arg(recordSize).arg(layout.recordSize));
    }
    // With 1 KiB blocks the largest record is 1024 - 6 = 1018 bytes.
    if (BlockHeaderSize + recordSize > layout.blockSize)
        throw damaged(path, QStringLiteral("a record of %1 bytes does not fit its blocks").arg(recordSize));
}

}  // namespace

// Sets the lengths a type may have as a closed range, both ends equal for the fixed-size types.
// The text follows "field N", so it starts with a verb: a Short of 3 bytes "is Short but 3 bytes
// long (Short takes 2)".
QString paradoxFieldLengthProblem(int type, int length) {
    int least = 0;
    int most = 0;
    switch (type) {
    case pxfShort: least = most = 2; break;
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc: least = most = 4; break;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp: least = most = 8; break;
    case pxfLogical: least = most = 1; break;
    case pxfBCD: least = most = 17; break;
    case pxfAlpha:
    case pxfBytes: least = 1; most = 255; break;
    // Ten bytes point into the memo file; up to 240 more hold the value's start.
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic: least = 10; most = 250; break;
    default: return QStringLiteral("has an unknown type (%1)").arg(type);
    }
    if (length >= least && length <= most)
        return QString();
    const QString takes = least == most ? QString::number(least) : QStringLiteral("%1 to %2").arg(least).arg(most);
    return QStringLiteral("is %1 but %2 bytes long (%1 takes %3)").arg(paradoxTypeName(type)).arg(length).arg(takes);
}

// Works in stages, each making the next reads possible: 0x12 bytes cover the numbers up to the
// first block, and only a whole header covers the version byte and the field descriptions.
ParadoxLayout checkParadoxHeader(const QByteArray& header, qint64 fileSize, const QString& path) {
    const auto notParadox = [&] { return EngineError(QStringLiteral("%1 is not a Paradox table").arg(path)); };
    if (header.size() < 0x12)
        throw notParadox();
    ParadoxLayout layout;
    layout.recordSize = u16At(header, RecordSizeAt);
    layout.headerSize = u16At(header, HeaderSizeAt);
    const int fileType = quint8(header[FileTypeAt]);
    const int blockKiB = quint8(header[BlockKiBAt]);
    const bool knownBlockSize = blockKiB == 1 || blockKiB == 2 || blockKiB == 3 || blockKiB == 4 ||
                                blockKiB == 8 || blockKiB == 16 || blockKiB == 32;
    // Zero is a multiple of 0x800 too, and the lower bound is what refuses it; an accepted header
    // has at least 2048 bytes.
    if (fileType > pxfFileTypIncSecIndexG || !knownBlockSize || layout.headerSize < 0x60 ||
        layout.headerSize % 0x800 != 0) {
        throw notParadox();
    }
    layout.blockSize = blockKiB * 1024;
    layout.fileBlocks = u16At(header, FileBlocksAt);
    layout.firstBlock = u16At(header, FirstBlockAt);
    // A 2048-byte header and 5 blocks of 4 KiB make 2048 + 5 * 4096 = 22528 bytes. The sum is
    // 64-bit because 65535 blocks of 32 KiB and a header exceed an int. A longer file passes.
    const qint64 expected = layout.headerSize + qint64(layout.fileBlocks) * layout.blockSize;
    if (fileSize < expected || header.size() < layout.headerSize) {
        throw EngineError(QStringLiteral("%1 is cut short: its header promises %2 bytes, the file has %3")
                              .arg(path).arg(expected).arg(fileSize));
    }
    // Paradox 3.0 wrote version 3, Paradox 7 version 12; the layout of the others is unknown.
    const int version = quint8(header[VersionAt]);
    if (version < 3 || version > 12) {
        throw EngineError(QStringLiteral("%1 is a Paradox table of an unknown file version (0x%2)")
                              .arg(path).arg(version, 2, 16, QLatin1Char('0')));
    }
    layout.recordCount = u32At(header, RecordCountAt);
    readFields(header, fileType, version, path, layout);
    return layout;
}

void checkParadoxBlocks(const ParadoxLayout& layout, const BlockHeaderReader& readBlockHeader, const QString& path) {
    std::set<int> seen;
    qint64 records = 0;
    // Block 0 ends the chain; a file whose first block is 0 skips the loop and must count no
    // records. A number met twice is refused, so there are at most fileBlocks rounds.
    for (int block = layout.firstBlock; block != 0;) {
        if (block > layout.fileBlocks || !seen.insert(block).second)
            throw damaged(path, QStringLiteral("its data blocks do not form a chain"));
        const QByteArray head = readBlockHeader(block);
        if (head.size() < BlockHeaderSize)
            throw damaged(path, QStringLiteral("data block %1 cannot be read").arg(block));
        // The block's records take this many bytes; an empty block says minus one record.
        const int used = qint16(u16At(head, 4)) + layout.recordSize;
        // With 100-byte records, a stored 200 means 300 bytes, or 3 records, and a stored -100
        // means 0.
        if (used < 0 || used % layout.recordSize != 0 || BlockHeaderSize + used > layout.blockSize)
            throw damaged(path, QStringLiteral("data block %1 does not hold whole records").arg(block));
        records += used / layout.recordSize;
        block = u16At(head, 0);
    }
    // Catches a chain that ends too early though each of its blocks is sound in itself.
    if (records != layout.recordCount) {
        throw damaged(path, QStringLiteral("its header counts %1 records, its data blocks hold %2")
                                .arg(layout.recordCount).arg(records));
    }
}

}  // namespace tools
