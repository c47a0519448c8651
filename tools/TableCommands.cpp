/*
 * Finds and opens the table that a command line names, and describes its structure as text.
 * findTable turns the argument, with or without an alias, into a location and the words that
 * messages use for it. openTable opens that location under a shared lock and, for a protected
 * table, checks the password before it hands the store over. tableInfo takes a store that is
 * already open and only reads from it.
 */
#include "TableCommands.h"

#include "PasswordFile.h"
#include "UserAliases.h"
#include "engine/dataset/EngineError.h"

#include <QStringList>

namespace tools {

using engine::EngineError;
using engine::FieldType;
using engine::IndexOption;

NamedTable findTable(const QString& table, const std::optional<QString>& alias, const char* toolName) {
    if (!alias)
        return {engine::tableAt(table), table};
    // A path would reach outside the alias's folder, or mean nothing on a server.
    if (table.isEmpty() || table.contains(u'/') || table == QLatin1String(".") || table == QLatin1String(".."))
        throw EngineError(QStringLiteral("'%1' is not a table name: with --alias, TABLE names a table of the alias").arg(table));
    const engine::EngineConfig config = loadUserAliases(toolName);
    // An unknown alias throws in aliasLocation, before locateStore is called. The located store
    // then moves into the result together with the bare table name.
    auto where = engine::locateStore(*alias, aliasLocation(config, *alias));
    return {{std::move(where), table}, QStringLiteral("%1 of alias %2").arg(table, *alias)};
}

std::unique_ptr<engine::TableStore> openTable(const NamedTable& named, const QString& passwordFile) {
    auto table = named.at.open(engine::TableStore::LockMode::Shared);
    if (table->isProtected()) {
        // The password file is read only for a protected table, so one given for an unprotected
        // table goes unused. The two error kinds keep a password that was not given apart from one
        // that was wrong.
        if (passwordFile.isEmpty())
            throw EngineError(EngineError::Kind::PasswordMissing, QStringLiteral("%1 is password-protected: give its password with --password-file").arg(named.shownAs));
        if (!table->checkPassword(readPasswordFile(passwordFile)))
            throw EngineError(EngineError::Kind::PasswordRefused, QStringLiteral("The password in %1 does not open %2").arg(passwordFile, named.shownAs));
    }
    return table;
}

namespace {

QString typeName(const engine::FieldDef& field) {
    switch (field.type) {
    case FieldType::Int16: return QStringLiteral("Int16");
    case FieldType::UInt16: return QStringLiteral("UInt16");
    case FieldType::Int32: return QStringLiteral("Int32");
    case FieldType::Text: return QStringLiteral("Text(%1)").arg(field.size);
    case FieldType::Money: return QStringLiteral("Money");
    }
    return QString();
}

}  // namespace

QString tableInfo(const engine::TableStore& table) {
    QString out = QStringLiteral("Fields:\n");
    for (const engine::FieldDef& field : table.fields()) {
        out += QStringLiteral("  %1 %2%3\n").arg(field.name, typeName(field),
                                                  field.required ? QStringLiteral(" required") : QString());
    }
    out += QStringLiteral("Indexes:\n");
    for (const engine::IndexDef& index : table.readIndexDefs()) {
        QStringList options;
        // A primary key is unique by nature, so the word is kept for other indexes: a primary
        // index on Code prints as "primary key: Code", a unique index ByName on Name as "ByName:
        // Name (unique)".
        if (index.options.testFlag(IndexOption::Unique) && !index.options.testFlag(IndexOption::Primary))
            options << QStringLiteral("unique");
        if (index.options.testFlag(IndexOption::Descending))
            options << QStringLiteral("descending");
        if (index.options.testFlag(IndexOption::CaseInsensitive))
            options << QStringLiteral("case-insensitive");
        const QString name = index.options.testFlag(IndexOption::Primary) ? QStringLiteral("primary key") : index.name;
        out += QStringLiteral("  %1: %2%3\n")
                   .arg(name, index.fields,
                        options.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(options.join(QStringLiteral(", "))));
    }
    out += QStringLiteral("Rows: %1\n").arg(table.rowCount());
    return out;
}

}  // namespace tools
