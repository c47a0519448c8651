#include "AliasCopy.h"

#include "engine/dataset/EngineError.h"

#include <QFileInfo>
#include <limits>
#include <numeric>
#include <vector>

namespace tools {

using engine::EngineError;
using engine::StoreLocation;
using engine::TableStore;

namespace {

// Every row in row id order, in one pass. A row the store cannot read stops the copy with the
// store's own error: leaving it out would lose it without a word.
std::vector<QVariantList> readAllRows(const TableStore& table)
{
    std::vector<int> fields(std::size_t(table.fields().size()));
    std::iota(fields.begin(), fields.end(), 0);
    std::vector<QVariantList> rows;
    rows.reserve(std::size_t(table.rowCount()));
    std::optional<qint64> unreadable;
    table.scanRows(fields, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                   [&](qint64 rowId, const QVariantList* values) {
                       if (values)
                           rows.push_back(*values);
                       else if (!unreadable)
                           unreadable = rowId;
                   });
    if (unreadable) {
        table.readRow(*unreadable);  // throws the store's damaged-table error
        throw EngineError(QStringLiteral("%1: a row changed while it was read: copy again").arg(table.location()));
    }
    return rows;
}

enum class Outcome { Copied, Skipped, Failed };

struct TableResult {
    Outcome outcome;
    QString line;  // after the table's name
};

TableResult copyTable(const StoreLocation& source, const StoreLocation& target, const QString& name,
                      const AliasCopyOptions& options)
{
    if (!options.replace && target.exists(name))
        return {Outcome::Skipped, QStringLiteral("skipped: already in %1 (give --replace)").arg(options.targetAlias)};

    const auto from = source.open(name, TableStore::LockMode::Shared);
    if (from->isProtected())
        requireCopyPassword(*from, options);
    const QByteArray verifier = from->passwordVerifier();
    const std::vector<QVariantList> rows = readAllRows(*from);

    // One step that leaves either the whole copy or nothing new: fields, every index as the
    // source keeps it, the rows, and the source's own verifier, so that the copy is never
    // there unprotected, and tables that share a verifier keep sharing it (the program hashes
    // the password once for all of them). Any failure leaves the target's old table, if any, whole.
    target.createWithVerifier(name, from->fields(), from->readIndexDefs(), rows, verifier);

    const QString copied = QStringLiteral("%1 %2 copied").arg(rows.size()).arg(rows.size() == 1 ? QLatin1String("row") : QLatin1String("rows"));
    return {Outcome::Copied, copied};
}

}  // namespace

void requireCopyPassword(const TableStore& table, const AliasCopyOptions& options)
{
    if (!options.password)
        throw EngineError(EngineError::Kind::PasswordMissing,
                          QStringLiteral("password-protected: give its password with --password-file"));
    if (!table.checkPassword(*options.password))
        throw EngineError(EngineError::Kind::PasswordRefused,
                          QStringLiteral("the password in %1 does not open it").arg(options.passwordFile));
}

AliasCopyCounts copyAliasTables(const StoreLocation& source, const StoreLocation& target,
                                const AliasCopyOptions& options, std::ostream& out)
{
    AliasCopyCounts counts;
    for (const QString& name : source.tableNames()) {
        TableResult result{Outcome::Failed, QString()};
        try {
            result = copyTable(source, target, name, options);
        } catch (const std::exception& e) {
            result = {Outcome::Failed, QStringLiteral("failed: %1").arg(QString::fromUtf8(e.what()))};
        }
        ++counts.tables;
        switch (result.outcome) {
        case Outcome::Copied: ++counts.copied; break;
        case Outcome::Skipped: ++counts.skipped; break;
        case Outcome::Failed: ++counts.failed; break;
        }
        out << name.toStdString() << ": " << result.line.toStdString() << std::endl;
    }
    out << counts.copied << " of " << counts.tables << " tables copied, " << counts.skipped << " skipped, "
        << counts.failed << " failed" << std::endl;
    return counts;
}

bool sameLocation(const QString& first, const QString& second)
{
    const QFileInfo a(first);
    const QFileInfo b(second);
    if (a.isDir() && b.isDir())
        return a.canonicalFilePath() == b.canonicalFilePath();
    return first == second;
}

}  // namespace tools
