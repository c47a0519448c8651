/*
 * Opens a Paradox file, from disk or memory, as a stdio stream over a QIODevice, and hands out its
 * records as QVariants. Opening keeps a fixed order: openDevice has the header bytes checked,
 * checkBlocks follows the data blocks through a temporary pxlib document, and only then is the
 * lasting document opened and compared with what was checked. pxlib's messages reach collectError,
 * and fail adds the first error to the exception. Later calls all work on that one document, and
 * readRecord reuses one buffer, so its calls must not overlap.
 */
#include "ParadoxFile.h"

#include "ParadoxCheck.h"
#include "ParadoxStream.h"
#include "engine/dataset/EngineError.h"
#include "text/Cp1251.h"

#include <QBuffer>
#include <QFile>

extern "C" {
#include <paradox.h>
}

namespace tools {

using engine::EngineError;

namespace {

// The most a header can take: its size is a 16-bit number.
constexpr qint64 LargestHeader = 0xFFFF;

}  // namespace

// `self` is the `this` that openDoc gave to PX_new3, so the object must stay at its address while
// a document lives; it is handed out by unique_ptr and cannot be copied.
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
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Cannot read %1: %2").arg(path, file->errorString()));
    return openDevice(std::move(file), path);
}

std::unique_ptr<ParadoxFile> ParadoxFile::fromBytes(const QByteArray& bytes, const QString& name) {
    auto buffer = std::make_unique<QBuffer>();
    // The buffer shares the bytes, so the caller's array need not outlive the ParadoxFile.
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return openDevice(std::move(buffer), name);
}

// Members are set one by one, so that a throw at any step leaves the destructor to release what is
// there so far.
std::unique_ptr<ParadoxFile> ParadoxFile::openDevice(std::unique_ptr<QIODevice> device, const QString& name) {
    // The header's size is not known yet, so this may read on into the data blocks.
    const QByteArray header = device->read(LargestHeader);
    const ParadoxLayout layout = checkParadoxHeader(header, device->size(), name);
    std::unique_ptr<ParadoxFile> px(new ParadoxFile);
    px->path_ = name;
    px->device_ = std::move(device);
    px->checkBlocks(layout, header);
    px->firstError_.clear();  // what pxlib said of the stand-in header is not about the file

    px->file_ = openParadoxStream(*px->device_);
    px->doc_ = px->openDoc(px->file_);
    px->checkPxlibAgrees(layout);
    // Lengths 4, 20 and 8 give offsets 0, 4 and 24 and a record buffer of 32 bytes.
    int offset = 0;
    for (const ParadoxField& field : std::as_const(px->fields_)) {
        px->offsets_.push_back(offset);
        offset += field.length;
    }
    px->record_.resize(offset);
    return px;
}

// Returns an open document or throws, and in both cases the stream stays the caller's to close. A
// null stream is turned into an exception here, so callers pass on what openParadoxStream gave
// them untested.
px_doc* ParadoxFile::openDoc(std::FILE* stream) {
    if (!stream)
        fail(QStringLiteral("cannot be read"));
    px_doc* doc = PX_new3(&ParadoxFile::collectError, nullptr, nullptr, nullptr, this);
    if (!doc)
        fail(QStringLiteral("out of memory"));
    if (PX_open_fp(doc, stream) < 0) {
        PX_close(doc);
        PX_delete(doc);
        fail(QStringLiteral("not a Paradox table pxlib can read"));
    }
    return doc;
}

// pxlib reads the block headers through its own decryption, so the chain is followed with
// pxlib on the file as its header would be with no data blocks at all: opening it walks
// nothing, and every block header is then read once.
void ParadoxFile::checkBlocks(const ParadoxLayout& layout, QByteArray header) {
    header.truncate(layout.headerSize);
    std::fill(header.begin() + 0x06, header.begin() + 0x12, '\0');  // record and block counts, first and last block
    std::FILE* stream = openParadoxStream(*device_, header);
    px_doc* doc = nullptr;
    try {
        doc = openDoc(stream);
    } catch (...) {
        // openDoc throws for a null stream as well, hence the test.
        if (stream)
            std::fclose(stream);
        throw;
    }
    // The document reads through the stream, so it goes first.
    const auto close = [&] {
        PX_close(doc);
        PX_delete(doc);
        std::fclose(stream);
    };
    try {
        checkParadoxBlocks(layout, [&](int block) {
            QByteArray head(6, '\0');
            // Blocks count from 1 and follow the header: with a 2048-byte header and 4 KiB blocks,
            // block 3 starts at 2048 + 2 * 4096 = 10240.
            const long at = long(layout.headerSize) + long(block - 1) * layout.blockSize;
            // An empty array makes checkParadoxBlocks report the block as unreadable.
            if (doc->seek(doc, doc->px_stream, at, SEEK_SET) < 0 || doc->read(doc, doc->px_stream, 6, head.data()) != 6)
                return QByteArray();
            return head;
        }, path_);
    } catch (...) {
        close();
        throw;
    }
    close();
}

// What pxlib read of the header must be what was checked.
void ParadoxFile::checkPxlibAgrees(const ParadoxLayout& layout) {
    if (PX_get_num_fields(doc_) != layout.fields.size() || PX_get_recordsize(doc_) != layout.recordSize ||
        PX_get_num_records(doc_) != layout.recordCount) {
        fail(QStringLiteral("damaged: pxlib reads its header otherwise"));
    }
    for (int i = 0; i < layout.fields.size(); ++i) {
        const pxfield_t* field = PX_get_field(doc_, i);
        const ParadoxField& checked = layout.fields[i];
        const QString name = field && field->px_fname ? text::fromCp1251(QByteArray(field->px_fname)) : QString();
        if (!field || field->px_ftype != checked.type || field->px_flen != checked.length ||
            (layout.hasFieldNames && name != checked.name)) {
            fail(QStringLiteral("damaged: field %1 cannot be read").arg(i + 1));
        }
        // The name is pxlib's, since the checked layout has none where the header's form lacks
        // names.
        fields_.append({name, checked.type, checked.length});
    }
}

// Either pointer may be null when openDevice threw halfway. device_ is destroyed after this body,
// so it still exists when the stream over it is closed.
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

// Leans on the order of pxlib's type codes, which has the secondary index types from
// pxfFileTypNonIncSecIndex up; the two excluded codes lie in that range as well.
bool ParadoxFile::isSecondaryIndex() const {
    const int type = doc_->px_head->px_filetype;
    return type >= pxfFileTypNonIncSecIndex && type != pxfFileTypSecIndex && type != pxfFileTypSecIndexG;
}

// A table without a key and an index file both give 0, whatever the header's key count holds.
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
    // Put back whether or not it matched: pxlib decrypts with the key in the header, so a wrong
    // one left there would garble later reads.
    doc_->px_head->px_encryption = key;
    return matches;
}

// The values come in the order of `fieldNumbers`, each of which must be a valid index into
// fields(). Record numbers count from 0 here and from 1 in messages.
QVariantList ParadoxFile::readRecord(int recordNumber, const std::vector<int>& fieldNumbers) {
    if (!PX_get_record(doc_, recordNumber, record_.data()))
        fail(QStringLiteral("cannot read record %1").arg(recordNumber + 1));
    QVariantList values;
    values.reserve(qsizetype(fieldNumbers.size()));
    for (const int number : fieldNumbers) {
        const ParadoxField& field = fields_[number];
        char* data = record_.data() + offsets_[size_t(number)];
        // pxlib's answer: above zero a value, zero a null, below zero a failure. A type without a
        // case below leaves it at 0 and so reads as null.
        int present = 0;
        QVariant value;
        switch (field.type) {
        case pxfAlpha: {
            char* text = nullptr;
            present = PX_get_data_alpha(doc_, data, field.length, &text);
            if (present > 0 && text)
                value = text::fromCp1251(QByteArray(text));
            // pxlib allocated the text, so its own free releases it. This comes before the failure
            // check below, which would otherwise leave it behind when it throws.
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
            // pxlib fills a long, which is wider than the field's four bytes on some platforms.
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
        // The numeric cases set `value` for a null too; only `present` tells an empty field from a
        // zero.
        values.append(present > 0 ? value : QVariant());
    }
    return values;
}

}  // namespace tools
