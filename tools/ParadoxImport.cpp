#include "ParadoxImport.h"

#include "ParadoxFieldMapping.h"
#include "ParadoxFile.h"
#include "StagedImport.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/FieldValue.h"
#include "engine/dataset/PrivateFiles.h"
#include "engine/storage/sqlite/SqliteStatement.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tools {

using engine::EngineError;
using engine::FieldDef;
using engine::IndexDef;
using engine::IndexDefList;
using engine::IndexOption;

namespace {

// What one Paradox table becomes.
struct TablePlan {
    QList<FieldDef> fields;
    std::vector<int> sourceFields;  // for each of our fields, the Paradox field it comes from
    IndexDefList indexes;
    QStringList notCarriedOver;
};

// Our field name for a Paradox field, when the field is kept.
QString keptName(const TablePlan& plan, int sourceField) {
    for (size_t i = 0; i < plan.sourceFields.size(); ++i) {
        if (plan.sourceFields[i] == sourceField)
            return plan.fields[qsizetype(i)].name;
    }
    return QString();
}

void planFields(const ParadoxFile& table, TablePlan& plan) {
    for (int i = 0; i < table.fields().size(); ++i) {
        const FieldMapping mapping = mapParadoxField(table.fields()[i]);
        if (!mapping.note.isEmpty())
            plan.notCarriedOver << mapping.note;
        if (mapping.field) {
            plan.fields << *mapping.field;
            plan.sourceFields.push_back(i);
        }
    }
    if (plan.fields.isEmpty())
        throw EngineError(QStringLiteral("none of its fields can be kept"));
}

void planPrimaryKey(const ParadoxFile& table, TablePlan& plan) {
    QStringList names;
    for (int i = 0; i < table.primaryKeyFieldCount() && i < table.fields().size(); ++i) {
        const QString name = keptName(plan, i);
        if (name.isEmpty()) {
            plan.notCarriedOver << QStringLiteral("primary key: its field %1 is not kept").arg(table.fields()[i].name);
            return;
        }
        names << name;
    }
    if (!names.isEmpty())
        plan.indexes << IndexDef{QString(), names.join(u';'), IndexOption::Primary};
}

// Secondary indexes are files beside the table: TABLE.Xnn for a case-sensitive index on
// field nn (hexadecimal, from 1), named after the field; TABLE.XGn for the others, whose
// name and options pxlib does not read. TABLE.Ynn/.YGn hold their trees and are not needed.
void planSecondaryIndexes(const QFileInfo& source, const ParadoxFile& table, TablePlan& plan) {
    static const QRegularExpression single(QStringLiteral("^X([0-9A-F]{2})$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression composite(QStringLiteral("^XG[0-9A-F]+$"), QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList siblings = source.dir().entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& sibling : siblings) {
        if (sibling.completeBaseName().compare(source.completeBaseName(), Qt::CaseInsensitive) != 0)
            continue;
        const QString suffix = sibling.suffix();
        if (suffix.compare(QLatin1String("VAL"), Qt::CaseInsensitive) == 0) {
            plan.notCarriedOver << QStringLiteral("validity checks (%1)").arg(sibling.fileName());
            continue;
        }
        if (composite.match(suffix).hasMatch()) {
            plan.notCarriedOver << QStringLiteral("index file %1: pxlib cannot read the name and options of a "
                                                  "composite or case-insensitive index").arg(sibling.fileName());
            continue;
        }
        const QRegularExpressionMatch match = single.match(suffix);
        if (!match.hasMatch())
            continue;
        const int fieldNumber = match.captured(1).toInt(nullptr, 16) - 1;
        try {
            if (fieldNumber < 0 || fieldNumber >= table.fields().size())
                throw EngineError(QStringLiteral("it names no field of the table"));
            const std::unique_ptr<ParadoxFile> index = ParadoxFile::open(sibling.filePath());
            const QString fieldName = table.fields()[fieldNumber].name;
            if (!index->isSecondaryIndex() || index->fields().isEmpty() ||
                index->fields().first().name.compare(fieldName, Qt::CaseInsensitive) != 0) {
                throw EngineError(QStringLiteral("it is not an index on field %1").arg(fieldName));
            }
            const QString name = keptName(plan, fieldNumber);
            if (name.isEmpty())
                throw EngineError(QStringLiteral("its field %1 is not kept").arg(fieldName));
            plan.indexes << IndexDef{name, name, {}};
        } catch (const EngineError& e) {
            plan.notCarriedOver << QStringLiteral("index file %1: %2").arg(sibling.fileName(), e.message());
        }
    }
}

std::vector<QVariantList> readRows(ParadoxFile& table, const TablePlan& plan) {
    std::vector<QVariantList> rows;
    const int count = table.recordCount();
    rows.reserve(size_t(std::max(count, 0)));
    for (int r = 0; r < count; ++r) {
        QVariantList row = table.readRecord(r, plan.sourceFields);
        try {
            for (qsizetype f = 0; f < row.size(); ++f)
                row[f] = engine::FieldValue::checked(plan.fields[f], row[f]);
        } catch (const EngineError& e) {
            throw EngineError(QStringLiteral("record %1: %2").arg(r + 1).arg(e.message()));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Imports one table, written at `writeTo` to take the place of `target` later, and returns
// its row count. Throws EngineError saying why it was not.
qint64 importTable(const QFileInfo& source, const QString& target, const QString& writeTo,
                   const ImportOptions& options, QStringList& notCarriedOver) {
    if (engine::tableAt(target).exists() && !options.replace)
        throw EngineError(QStringLiteral("%1 already exists (--replace replaces it)").arg(target));
    const std::unique_ptr<ParadoxFile> table = ParadoxFile::open(source.filePath());
    if (!table->isTable())
        throw EngineError(QStringLiteral("%1 is a Paradox index file, not a table").arg(source.filePath()));
    if (table->isEncrypted()) {
        if (options.sourcePassword.isEmpty())
            throw EngineError(QStringLiteral("%1 is password-protected: give its password with --password-file")
                                  .arg(source.filePath()));
        if (!table->passwordMatches(options.sourcePassword))
            throw EngineError(QStringLiteral("the password does not open %1").arg(source.filePath()));
    }
    TablePlan plan;
    planFields(*table, plan);
    planPrimaryKey(*table, plan);
    planSecondaryIndexes(source, *table, plan);
    const std::vector<QVariantList> rows = readRows(*table, plan);

    std::size_t failedRow = rows.size();
    try {
        engine::tableAt(writeTo).create(plan.fields, plan.indexes, rows, options.protectPassword, options.hashCost,
                                  &failedRow);
    } catch (const engine::SqliteError& e) {
        if (e.isStorageFailure())  // told of the table it is for: the disk is the same
            throw e.forFile(target);
        if (failedRow < rows.size())
            throw EngineError(QStringLiteral("record %1: %2").arg(failedRow + 1).arg(e.message()));
        throw;
    } catch (const EngineError& e) {
        if (failedRow < rows.size())
            throw EngineError(QStringLiteral("record %1: %2").arg(failedRow + 1).arg(e.message()));
        throw;
    }
    notCarriedOver << plan.notCarriedOver;
    return qint64(rows.size());
}

}  // namespace

ImportSummary importParadoxFolder(const QString& sourceDir, const QString& aliasDir, const ImportOptions& options,
                                  const ImportProgress& progress) {
    const QDir source(sourceDir);
    if (!QFileInfo(sourceDir).isDir() || !source.isReadable())
        throw EngineError(QStringLiteral("Cannot read the folder %1").arg(sourceDir));
    engine::makePrivateDirectory(aliasDir);
    // Our tables carry the Paradox tables' names: written into the source folder they would
    // take the place of the tables being read.
    if (QFileInfo(sourceDir).canonicalFilePath() == QFileInfo(aliasDir).canonicalFilePath())
        throw EngineError(QStringLiteral("The alias folder must not be the folder of the Paradox tables"));

    QFileInfoList tables;
    for (const QFileInfo& file : source.entryInfoList(QDir::Files, QDir::Name)) {
        if (file.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0)
            tables << file;
    }
    if (tables.isEmpty())
        throw EngineError(QStringLiteral("No Paradox tables (*.db) in %1").arg(sourceDir));

    // Written beside the folder's tables, and put in their place together at the end.
    StagedImport staging(aliasDir, [&](const QString& line) { progress(line, false); });
    ImportSummary summary;
    for (const QFileInfo& file : tables) {
        const QString target = QDir(aliasDir).filePath(file.fileName());
        QStringList notes;
        try {
            const qint64 rows = importTable(file, target, staging.stagedPath(file.fileName()), options, notes);
            staging.stage(file.fileName());
            ++summary.imported;
            summary.rows += rows;
            for (const QString& note : notes)
                summary.notCarriedOver << file.fileName() + QStringLiteral(": ") + note;
            progress(QStringLiteral("%1: %2 rows").arg(file.fileName()).arg(rows), false);
        } catch (const EngineError& e) {
            ++summary.failed;
            progress(QStringLiteral("%1: not imported: %2").arg(file.fileName(), e.message()), true);
        }
    }
    try {
        staging.commit();
    } catch (const EngineError& e) {
        throw EngineError(QStringLiteral("%1: no table was put in place").arg(e.message()));
    }
    return summary;
}

}  // namespace tools
