#pragma once

#include "ParadoxFieldMapping.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QVariant>
#include <cstdio>
#include <memory>
#include <vector>

struct px_doc;

namespace tools {

struct ParadoxLayout;

// One Paradox file read through pxlib. The file is opened read-only and never written.
// Before pxlib reads a file, its header, size and block chain are checked (ParadoxCheck.h):
// pxlib trusts them and overflows its buffers or loops for ever on a crafted file.
class ParadoxFile {
public:
    // Throws EngineError naming the file: not a Paradox file, cut short, damaged, or of a
    // version pxlib does not know.
    static std::unique_ptr<ParadoxFile> open(const QString& path);
    // The same for a file already in memory; `name` names it in errors.
    static std::unique_ptr<ParadoxFile> fromBytes(const QByteArray& bytes, const QString& name);
    ~ParadoxFile();
    ParadoxFile(const ParadoxFile&) = delete;
    ParadoxFile& operator=(const ParadoxFile&) = delete;

    const QString& path() const { return path_; }
    const QList<ParadoxField>& fields() const { return fields_; }
    // A data table (.DB, with or without a primary key) rather than an index file.
    bool isTable() const;
    // Secondary index files (.Xnn, .XGn).
    bool isSecondaryIndex() const;
    // The primary key is the first this many fields.
    int primaryKeyFieldCount() const;
    int recordCount() const;

    bool isEncrypted() const;
    // Whether `password` is the one the file was encrypted with. pxlib decrypts without it,
    // so this check is what keeps a protected table from being read without its password.
    bool passwordMatches(const QString& password) const;

    // Values of the given fields of a record (from 0): null, qint32, double, or QString from
    // Windows-1251. Only the types mapParadoxField keeps are read. Throws EngineError.
    QVariantList readRecord(int recordNumber, const std::vector<int>& fieldNumbers);

private:
    ParadoxFile() = default;
    static std::unique_ptr<ParadoxFile> openDevice(std::unique_ptr<QIODevice> device, const QString& name);
    static void collectError(px_doc* doc, int level, const char* message, void* self);
    [[noreturn]] void fail(const QString& what) const;
    px_doc* openDoc(std::FILE* stream);
    void checkBlocks(const ParadoxLayout& layout, QByteArray header);
    void checkPxlibAgrees(const ParadoxLayout& layout);

    QString path_;
    std::unique_ptr<QIODevice> device_;
    std::FILE* file_ = nullptr;
    px_doc* doc_ = nullptr;
    QList<ParadoxField> fields_;
    std::vector<int> offsets_;  // where each field starts in a record
    QByteArray record_;
    QString firstError_;        // pxlib's first error message
};

}  // namespace tools
