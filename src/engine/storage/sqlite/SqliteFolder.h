#pragma once

#include "engine/dataset/StoreLocation.h"

namespace engine {

// A folder of table files (SqliteTableStore), each table a file named as the table.
class SqliteFolder final : public StoreLocation {
public:
    // A missing folder shows as missing tables.
    explicit SqliteFolder(const QString& directory);

    const QString& location() const override { return directory_; }
    QString tableLocation(const QString& tableName) const override;
    bool exists(const QString& tableName) const override;
    // The folder's files that are tables of this program (not their locks, journals or
    // half-built copies, nor other files).
    QStringList tableNames() const override;
    std::unique_ptr<TableStore> open(const QString& tableName, TableStore::LockMode mode) const override;
    void create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes) const override;
    void createWithVerifier(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                            const std::vector<QVariantList>& rows, const QByteArray& verifier,
                            std::size_t* failedRow = nullptr) const override;
    void create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                const std::vector<QVariantList>& rows, const QString& password, TableStore::HashCost cost,
                std::size_t* failedRow = nullptr) const override;
    void remove(const QString& tableName) const override;

private:
    QString directory_;
};

}  // namespace engine
