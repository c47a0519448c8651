#pragma once

#include "ParadoxFieldMapping.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace tools {

// What a Paradox file's header says about its shape, once checked against the file.
struct ParadoxLayout {
    int headerSize = 0;
    int blockSize = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int recordSize = 0;
    qint64 recordCount = 0;
    QList<ParadoxField> fields;  // names only where the header's layout has them
    bool hasFieldNames = false;
};

// pxlib trusts a file's header blindly: a field longer than its type overflows a buffer of
// its readers, a field count beyond the header makes it read what is not there. This checks
// the header bytes and the file's size before pxlib reads anything. `header` is the start
// of the file (at least its header, when the file is that long). Throws EngineError naming
// `path`: not a Paradox file, cut short, or damaged.
ParadoxLayout checkParadoxHeader(const QByteArray& header, qint64 fileSize, const QString& path);

// Why a field of this type cannot have this length; empty when it can.
QString paradoxFieldLengthProblem(int type, int length);

// The six bytes that start data block `block` (from 1), decrypted when the file is encrypted.
using BlockHeaderReader = std::function<QByteArray(int block)>;

// Follows the data blocks from the first: each must lie in the file, be met once, and hold
// whole records, and together they must hold the records the header counts. pxlib walks
// this chain without such checks, for ever on a loop. Each block is read once.
void checkParadoxBlocks(const ParadoxLayout& layout, const BlockHeaderReader& readBlockHeader, const QString& path);

}  // namespace tools
