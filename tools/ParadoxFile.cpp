#include "ParadoxFile.h"

#include "engine/EngineError.h"
#include "text/Cp1251.h"

#include <QFile>
#include <set>

extern "C" {
#include <paradox.h>
}

namespace tools {

using engine::EngineError;

namespace {

quint16 u16At(const QByteArray& bytes, qsizetype at) {
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

quint32 u32At(const QByteArray& bytes, qsizetype at) {
    return quint32(u16At(bytes, at)) | quint32(u16At(bytes, at + 2)) << 16;
}

// The parts of the header pxlib trusts blindly, checked before it reads the file.
// Offsets are those of the Paradox file header (little-endian).
void checkShape(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    const QByteArray header = file.read(0x60);
    const auto notParadox = [&] { return EngineError(QStringLiteral("%1 is not a Paradox table").arg(path)); };
    if (header.size() < 0x12)
        throw notParadox();
    const int headerSize = u16At(header, 0x02);
    const int fileType = quint8(header[0x04]);
    const int blockKiB = quint8(header[0x05]);
    const int fileBlocks = u16At(header, 0x0C);
    const int firstBlock = u16At(header, 0x0E);
    const bool knownBlockSize = blockKiB == 1 || blockKiB == 2 || blockKiB == 3 || blockKiB == 4 ||
                                blockKiB == 8 || blockKiB == 16 || blockKiB == 32;
    if (fileType > pxfFileTypIncSecIndexG || !knownBlockSize || headerSize < 0x60 || headerSize % 0x800 != 0)
        throw notParadox();
    const qint64 blockSize = qint64(blockKiB) * 1024;
    const qint64 expected = headerSize + fileBlocks * blockSize;
    if (size < expected) {
        throw EngineError(QStringLiteral("%1 is cut short: its header promises %2 bytes, the file has %3")
                              .arg(path).arg(expected).arg(size));
    }
    // The data blocks form a chain from the first; a loop or a block beyond the file would
    // send pxlib round for ever. An encrypted file's block headers are encrypted too, so
    // only its size can be checked.
    const bool encrypted = u32At(header, 0x5C) != 0;
    std::set<int> seen;
    for (int block = encrypted ? 0 : firstBlock; block != 0;) {
        if (block > fileBlocks || !seen.insert(block).second)
            throw EngineError(QStringLiteral("%1 is damaged: its data blocks do not form a chain").arg(path));
        file.seek(headerSize + (block - 1) * blockSize);
        const QByteArray blockHeader = file.read(2);
        if (blockHeader.size() < 2)
            throw EngineError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        block = u16At(blockHeader, 0);
    }
}

}  // namespace

void ParadoxFile::collectError(px_doc*, int level, const char* message, void* self) {
    // The first error is the telling one; pxlib follows it with more general ones.
    auto* file = static_cast<ParadoxFile*>(self);
    if (level != PX_Warning && file->firstError_.isEmpty())
        file->firstError_ = QString::fromLocal8Bit(message).trimmed();
}

void ParadoxFile::fail(const QString& what) const {
    throw EngineError(firstError_.isEmpty() ? QStringLiteral("%1: %2").arg(path_, what)
                                            : QStringLiteral("%1: %2: %3").arg(path_, what, firstError_));
}

std::unique_ptr<ParadoxFile> ParadoxFile::open(const QString& path) {
    checkShape(path);
    std::unique_ptr<ParadoxFile> px(new ParadoxFile);
    px->path_ = path;
    px->file_ = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!px->file_)
        throw EngineError(QStringLiteral("Cannot read %1").arg(path));
    px->doc_ = PX_new3(&ParadoxFile::collectError, nullptr, nullptr, nullptr, px.get());
    if (!px->doc_)
        px->fail(QStringLiteral("out of memory"));
    if (PX_open_fp(px->doc_, px->file_) < 0)
        px->fail(QStringLiteral("not a Paradox table pxlib can read"));

    int offset = 0;
    for (int i = 0; i < PX_get_num_fields(px->doc_); ++i) {
        const pxfield_t* field = PX_get_field(px->doc_, i);
        if (!field || field->px_flen <= 0)
            px->fail(QStringLiteral("damaged: field %1 cannot be read").arg(i + 1));
        const QByteArray name = field->px_fname ? QByteArray(field->px_fname) : QByteArray();
        px->fields_.append({text::fromCp1251(name), field->px_ftype, field->px_flen});
        px->offsets_.push_back(offset);
        offset += field->px_flen;
    }
    if (offset != PX_get_recordsize(px->doc_) || offset <= 0)
        px->fail(QStringLiteral("damaged: its fields do not fill its records"));
    px->record_.resize(offset);
    return px;
}

ParadoxFile::~ParadoxFile() {
    if (doc_) {
        PX_close(doc_);
        PX_delete(doc_);
    }
    if (file_)
        std::fclose(file_);
}

bool ParadoxFile::isTable() const {
    const int type = doc_->px_head->px_filetype;
    return type == pxfFileTypIndexDB || type == pxfFileTypNonIndexDB;
}

bool ParadoxFile::isSecondaryIndex() const {
    const int type = doc_->px_head->px_filetype;
    return type >= pxfFileTypNonIncSecIndex && type != pxfFileTypSecIndex && type != pxfFileTypSecIndexG;
}

int ParadoxFile::primaryKeyFieldCount() const {
    return doc_->px_head->px_filetype == pxfFileTypIndexDB ? doc_->px_head->px_primarykeyfields : 0;
}

int ParadoxFile::recordCount() const {
    return PX_get_num_records(doc_);
}

bool ParadoxFile::isEncrypted() const {
    return doc_->px_head->px_encryption != 0;
}

bool ParadoxFile::passwordMatches(const QString& password) const {
    // Setting the password makes pxlib put its key into the header (on a file opened for
    // reading it has no other effect); the key is compared with the file's and put back.
    const unsigned long key = doc_->px_head->px_encryption;
    QByteArray bytes = text::toCp1251(password);
    PX_set_parameter(doc_, "password", bytes.data());
    const bool matches = doc_->px_head->px_encryption == key;
    doc_->px_head->px_encryption = key;
    return matches;
}

QVariantList ParadoxFile::readRecord(int recordNumber, const std::vector<int>& fieldNumbers) {
    if (!PX_get_record(doc_, recordNumber, record_.data()))
        fail(QStringLiteral("cannot read record %1").arg(recordNumber + 1));
    QVariantList values;
    values.reserve(qsizetype(fieldNumbers.size()));
    for (const int number : fieldNumbers) {
        const ParadoxField& field = fields_[number];
        char* data = record_.data() + offsets_[size_t(number)];
        int present = 0;
        QVariant value;
        switch (field.type) {
        case pxfAlpha: {
            char* text = nullptr;
            present = PX_get_data_alpha(doc_, data, field.length, &text);
            if (present > 0 && text)
                value = text::fromCp1251(QByteArray(text));
            if (text)
                doc_->free(doc_, text);
            break;
        }
        case pxfShort: {
            short int number16 = 0;
            present = PX_get_data_short(doc_, data, field.length, &number16);
            value = qint32(number16);
            break;
        }
        case pxfLong:
        case pxfAutoInc: {
            long number32 = 0;
            present = PX_get_data_long(doc_, data, field.length, &number32);
            value = qint32(number32);
            break;
        }
        case pxfCurrency:
        case pxfNumber: {
            double amount = 0;
            present = PX_get_data_double(doc_, data, field.length, &amount);
            value = amount;
            break;
        }
        default:
            break;
        }
        if (present < 0)
            fail(QStringLiteral("record %1, field %2 cannot be read").arg(recordNumber + 1).arg(field.name));
        values.append(present > 0 ? value : QVariant());
    }
    return values;
}

}  // namespace tools
