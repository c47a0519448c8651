/*
 * Reads Paradox tables through ParadoxFile and writes them to a store, one table at a time. For
 * each table, readParadoxTable checks the password, builds a TablePlan and reads all rows into
 * memory before writeTable creates anything. importEach drives the loop and turns one table's
 * EngineError into a reported failure, so the rest go on. A folder import writes into a
 * StagedImport's folder and commits once at the end, while another store gets each table directly.
 * What cannot be kept travels as notes from the plan to the summary.
 */
#include "ParadoxImport.h"

#include "ParadoxFieldMapping.h"
#include "ParadoxFile.h"
#include "StagedImport.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/FieldValue.h"
#include "engine/dataset/PrivateFiles.h"
#include "engine/storage/sqlite/SqliteFolder.h"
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
    // fields[i] and sourceFields[i] describe one column: planFields appends to both together, and
    // readRows relies on the match.
    QList<FieldDef> fields;
    std::vector<int> sourceFields;  // for each of our fields, the Paradox field it comes from
    // The primary key, when there is one, comes first and has an empty name; secondary indexes
    // follow.
    IndexDefList indexes;
    // Held without the table's name, which importEach puts in front.
    QStringList notCarriedOver;
};

// Our field name for a Paradox field, when the field is kept.
QString keptName(const TablePlan& plan, int sourceField) {
    // Positions shift after a dropped field: with Paradox fields 0 and 2 kept, sourceFields is {0,
    // 2}, so source field 2 finds fields[1].
    for (size_t i = 0; i < plan.sourceFields.size(); ++i) {
        if (plan.sourceFields[i] == sourceField)
            return plan.fields[qsizetype(i)].name;
    }
    return QString();
}

void planFields(const ParadoxFile& table, TablePlan& plan) {
    for (int i = 0; i < table.fields().size(); ++i) {
        const FieldMapping mapping = mapParadoxField(table.fields()[i]);
        // The note is taken whether or not a field came back, so a loss within a kept field is
        // reported as well as a dropped one.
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
        // One dropped field gives up the whole key, because the remaining fields alone need not be
        // unique. With a key on A and B and B dropped, two records sharing the same A would clash.
        if (name.isEmpty()) {
            plan.notCarriedOver << QStringLiteral("primary key: its field %1 is not kept").arg(table.fields()[i].name);
            return;
        }
        names << name;
    }
    // Key fields A and B become the single string "A;B". A table without key fields gets no
    // primary index at all.
    if (!names.isEmpty())
        plan.indexes << IndexDef{QString(), names.join(u';'), IndexOption::Primary};
}

// Secondary indexes are files beside the table: TABLE.Xnn for a case-sensitive index on
// field nn (hexadecimal, from 1), named after the field; TABLE.XGn for the others, whose
// name and options pxlib does not read. TABLE.Ynn/.YGn hold their trees and are not needed.
void planSecondaryIndexes(const QFileInfo& source, const ParadoxFile& table, TablePlan& plan) {
    // Exactly two hexadecimal digits may follow the X, so a suffix such as XG0 cannot match here
    // and is left to the other pattern.
    static const QRegularExpression single(QStringLiteral("^X([0-9A-F]{2})$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression composite(QStringLiteral("^XG[0-9A-F]+$"), QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList siblings = source.dir().entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& sibling : siblings) {
        // completeBaseName cuts only at the last dot, so stock.2.DB is paired with stock.2.X01 and
        // not with stock.X01.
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
        // The table's own file is among the siblings too and drops out here, as do files with
        // unrelated suffixes.
        if (!match.hasMatch())
            continue;
        // The suffix counts from 1 and the field list from 0: X0A is 10, which gives position 9.
        // X00 gives -1, which the range check below refuses.
        const int fieldNumber = match.captured(1).toInt(nullptr, 16) - 1;
        // An EngineError about one index file, including one from opening it, becomes a note: the
        // table is still imported, without that index.
        try {
            if (fieldNumber < 0 || fieldNumber >= table.fields().size())
                throw EngineError(QStringLiteral("it names no field of the table"));
            const std::unique_ptr<ParadoxFile> index = ParadoxFile::open(sibling.filePath());
            const QString fieldName = table.fields()[fieldNumber].name;
            // The file name alone is not proof: the index file's own first field must bear the
            // name of the table's field, or a file left from another table layout could be taken
            // for this index.
            if (!index->isSecondaryIndex() || index->fields().isEmpty() ||
                index->fields().first().name.compare(fieldName, Qt::CaseInsensitive) != 0) {
                throw EngineError(QStringLiteral("it is not an index on field %1").arg(fieldName));
            }
            // The comparison above uses the Paradox name, but the new index must use the name the
            // field has in our table.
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
        // Values come back in the order of sourceFields, so row[f] belongs to plan.fields[f] in
        // the check below.
        QVariantList row = table.readRecord(r, plan.sourceFields);
        try {
            for (qsizetype f = 0; f < row.size(); ++f)
                row[f] = engine::FieldValue::checked(plan.fields[f], row[f]);
        } catch (const EngineError& e) {
            // Records are read from 0 but named from 1: a bad value at r = 0 is reported as record
            // 1.
            throw EngineError(QStringLiteral("record %1: %2").arg(r + 1).arg(e.message()));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A Paradox table read whole, as it is to be written.
struct ReadTable {
    TablePlan plan;
    std::vector<QVariantList> rows;
};

ReadTable readParadoxTable(const QFileInfo& source, const ImportOptions& options) {
    const std::unique_ptr<ParadoxFile> table = ParadoxFile::open(source.filePath());
    if (!table->isTable())
        throw EngineError(QStringLiteral("%1 is a Paradox index file, not a table").arg(source.filePath()));
    // The password is settled before any record is read. The two error kinds keep "none given"
    // apart from "given but wrong".
    if (table->isEncrypted()) {
        if (options.sourcePassword.isEmpty())
            throw EngineError(EngineError::Kind::PasswordMissing,
                              QStringLiteral("%1 is password-protected: give its password with --password-file")
                                  .arg(source.filePath()));
        if (!table->passwordMatches(options.sourcePassword))
            throw EngineError(EngineError::Kind::PasswordRefused,
                              QStringLiteral("the password does not open %1").arg(source.filePath()));
    }
    ReadTable read;
    // The fields must be planned first: the key and the indexes look up kept names in what this
    // call fills in.
    planFields(*table, read.plan);
    planPrimaryKey(*table, read.plan);
    planSecondaryIndexes(source, *table, read.plan);
    read.rows = readRows(*table, read.plan);
    return read;
}

// Creates the table whole through `where` and returns its row count. A row the table refuses
// is named by its record number.
qint64 writeTable(const engine::StoreLocation& where, const QString& name, const ReadTable& read,
                  const QString& target, const ImportOptions& options, QStringList& notCarriedOver) {
    // The row count stands for "no row at fault", since it is one past the last valid position.
    // With 3 rows, a value still at 3 leaves the error as it is, while 1 makes it "record 2: ...".
    std::size_t failedRow = read.rows.size();
    try {
        where.create(name, read.plan.fields, read.plan.indexes, read.rows, options.protectPassword, options.hashCost,
                     &failedRow);
    } catch (const engine::SqliteError& e) {
        if (e.isStorageFailure())  // told of the table it is for: the disk is the same
            throw e.forFile(target);
        if (failedRow < read.rows.size())
            throw EngineError(QStringLiteral("record %1: %2").arg(failedRow + 1).arg(e.message()));
        throw;
    } catch (const EngineError& e) {
        if (failedRow < read.rows.size())
            throw EngineError(QStringLiteral("record %1: %2").arg(failedRow + 1).arg(e.message()));
        throw;
    }
    // Reached only when the table was created, so a failed table adds no notes.
    notCarriedOver << read.plan.notCarriedOver;
    return qint64(read.rows.size());
}

// The Paradox tables (*.db, any letter case) of a readable folder, at least one.
QFileInfoList paradoxTablesIn(const QString& sourceDir) {
    const QDir source(sourceDir);
    if (!QFileInfo(sourceDir).isDir() || !source.isReadable())
        throw EngineError(QStringLiteral("Cannot read the folder %1").arg(sourceDir));
    QFileInfoList tables;
    for (const QFileInfo& file : source.entryInfoList(QDir::Files, QDir::Name)) {
        if (file.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0)
            tables << file;
    }
    if (tables.isEmpty())
        throw EngineError(QStringLiteral("No Paradox tables (*.db) in %1").arg(sourceDir));
    return tables;
}

// Imports the tables one by one through `importOne` (the row count, or EngineError saying why
// not), telling of each and counting them.
ImportSummary importEach(const QFileInfoList& tables, const ImportProgress& progress,
                         const std::function<qint64(const QFileInfo&, QStringList&)>& importOne) {
    ImportSummary summary;
    for (const QFileInfo& file : tables) {
        QStringList notes;
        try {
            // The counts below change only after this returns, so a table that throws adds to
            // failed and never to imported or rows.
            const qint64 rows = importOne(file, notes);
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
    return summary;
}

}  // namespace

ImportSummary importParadoxFolder(const QString& sourceDir, const QString& aliasDir, const ImportOptions& options,
                                  const ImportProgress& progress) {
    const QFileInfoList tables = paradoxTablesIn(sourceDir);
    // Made before the comparison below, because canonicalFilePath is empty for a path that does
    // not exist.
    engine::makePrivateDirectory(aliasDir);
    // Our tables carry the Paradox tables' names: written into the source folder they would
    // take the place of the tables being read.
    if (QFileInfo(sourceDir).canonicalFilePath() == QFileInfo(aliasDir).canonicalFilePath())
        throw EngineError(QStringLiteral("The alias folder must not be the folder of the Paradox tables"));

    // Written beside the folder's tables, and put in their place together at the end.
    StagedImport staging(aliasDir, [&](const QString& line) { progress(line, false); });
    // The staging object has by now dealt with an interrupted import, so tables it put in place
    // count as existing in the check below.
    const engine::SqliteFolder staged(staging.folder());
    ImportSummary summary = importEach(tables, progress, [&](const QFileInfo& file, QStringList& notes) {
        const QString target = QDir(aliasDir).filePath(file.fileName());
        // Looks in the alias folder itself, not the staging folder, and before the source is read,
        // so a refused table costs no reading.
        if (engine::tableAt(target).exists() && !options.replace)
            throw EngineError(QStringLiteral("%1 already exists (--replace replaces it)").arg(target));
        const qint64 rows = writeTable(staged, file.fileName(), readParadoxTable(file, options), target, options, notes);
        // Only a table written whole gets this far. One that threw is not listed, so commit leaves
        // its namesake in the alias folder alone.
        staging.stage(file.fileName());
        return rows;
    });
    try {
        staging.commit();
    } catch (const EngineError& e) {
        throw EngineError(QStringLiteral("%1: no table was put in place").arg(e.message()));
    }
    return summary;
}

ImportSummary importParadoxTables(const QString& sourceDir, const engine::StoreLocation& target,
                                  const ImportOptions& options, const ImportProgress& progress) {
    const QFileInfoList tables = paradoxTablesIn(sourceDir);
    return importEach(tables, progress, [&](const QFileInfo& file, QStringList& notes) {
        const QString name = file.fileName();
        const QString shownAs = target.tableLocation(name);
        // With replace set, the store is not asked whether the table exists.
        if (!options.replace && target.exists(name))
            throw EngineError(QStringLiteral("%1 already exists (--replace replaces it)").arg(shownAs));
        return writeTable(target, name, readParadoxTable(file, options), shownAs, options, notes);
    });
}

ImportSummary importParadoxIntoAlias(const QString& sourceDir, const engine::StoreLocation& alias,
                                     const ImportOptions& options, const ImportProgress& progress) {
    // The pointer form of the cast gives null for any other kind of store, which then takes the
    // path without staging.
    if (dynamic_cast<const engine::SqliteFolder*>(&alias))
        return importParadoxFolder(sourceDir, alias.location(), options, progress);
    return importParadoxTables(sourceDir, alias, options, progress);
}

}  // namespace tools
