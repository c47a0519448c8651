/*
 * Collects, in one statement, who owns and who may alter a schema's program objects, and turns the
 * answer into refusals. The server returns a single JSON object; query() binds what it needs,
 * fromResult() sorts the facts into the members, and read() does both in one go. The require...
 * methods and the questions after them work only on those stored facts and send nothing to the
 * server, so they describe the moment of the reading. A change made later, by this program or
 * another session, shows only in a new PgOwnership.
 */
#include "PgOwnership.h"

#include "PgCatalog.h"
#include "PgChangeLog.h"
#include "PgParams.h"
#include "PgStoreConnection.h"
#include "engine/dataset/EngineError.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace engine {

namespace {

// The type oid of text[], sent with $3 and $4 so that the server takes their "{...}" text as an
// array.
constexpr Oid kTextArray = 1009;

// Every name and operator qualified with pg_catalog: the statement means the same whatever
// the session's search_path and whatever another role made elsewhere.
// $1 the schema, $2 the table (or ''), $3 the schema's own tables, $4 the program's trigger names,
// $5 the protected mark, $6 the functions' search_path setting, $7 the counter function's body.
const char* const kOwnershipSql = R"sql(
WITH ns AS (SELECT n.oid, n.nspowner, n.nspacl FROM pg_catalog.pg_namespace n
            WHERE n.nspname OPERATOR(pg_catalog.=) $1)
SELECT pg_catalog.json_build_object(
  'owner', ns.nspowner::pg_catalog.regrole::pg_catalog.text,
  'user', CURRENT_USER,
  'actsAsOwner', ns.nspowner OPERATOR(pg_catalog.=) (SELECT r.oid FROM pg_catalog.pg_roles r
                                                     WHERE r.rolname OPERATOR(pg_catalog.=) CURRENT_USER),
  'usable', pg_catalog.has_schema_privilege(ns.oid, 'USAGE'),
  'creators', (SELECT pg_catalog.json_agg(CASE WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC'
                                               ELSE a.grantee::pg_catalog.regrole::pg_catalog.text END)
               FROM pg_catalog.aclexplode(ns.nspacl) a
               WHERE a.privilege_type OPERATOR(pg_catalog.=) 'CREATE'
                 AND a.grantee OPERATOR(pg_catalog.<>) ns.nspowner),
  'relations', (SELECT pg_catalog.json_agg(pg_catalog.json_build_object(
      'name', c.relname,
      'owner', c.relowner::pg_catalog.regrole::pg_catalog.text,
      'owned', c.relowner OPERATOR(pg_catalog.=) ns.nspowner,
      'plain', c.relkind OPERATOR(pg_catalog.=) 'r',
      'protected', COALESCE(pg_catalog.obj_description(c.oid, 'pg_class'), '') OPERATOR(pg_catalog.=) $5,
      'triggers', (SELECT pg_catalog.json_agg(pg_catalog.json_build_object('name', t.tgname, 'program',
                      c.relname OPERATOR(pg_catalog.=) $2
                      AND t.tgname OPERATOR(pg_catalog.=) ANY ($4::pg_catalog.text[])
                      AND p.pronamespace OPERATOR(pg_catalog.=) ns.oid
                      AND p.proowner OPERATOR(pg_catalog.=) ns.nspowner
                      AND pg_catalog.left(p.proname::pg_catalog.text, 7) OPERATOR(pg_catalog.=) 'lorvak$'))
                   FROM pg_catalog.pg_trigger t LEFT JOIN pg_catalog.pg_proc p ON p.oid OPERATOR(pg_catalog.=) t.tgfoid
                   WHERE t.tgrelid OPERATOR(pg_catalog.=) c.oid AND NOT t.tgisinternal),
      'grants', (SELECT pg_catalog.json_agg(pg_catalog.json_build_object('privilege', g.privilege_type, 'to',
                    CASE WHEN g.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC'
                         ELSE g.grantee::pg_catalog.regrole::pg_catalog.text END))
                 FROM (SELECT a.grantee, a.privilege_type FROM pg_catalog.aclexplode(c.relacl) a
                       UNION SELECT a.grantee, a.privilege_type
                       FROM pg_catalog.pg_attribute att, pg_catalog.aclexplode(att.attacl) a
                       WHERE att.attrelid OPERATOR(pg_catalog.=) c.oid) g
                 WHERE g.grantee OPERATOR(pg_catalog.<>) ns.nspowner)))
    FROM pg_catalog.pg_class c
    WHERE c.relnamespace OPERATOR(pg_catalog.=) ns.oid
      AND (c.relname OPERATOR(pg_catalog.=) $2 OR c.relname OPERATOR(pg_catalog.=) ANY ($3::pg_catalog.text[]))),
  'functions', (SELECT pg_catalog.json_agg(pg_catalog.json_build_object(
      'name', p.proname,
      'owner', p.proowner::pg_catalog.regrole::pg_catalog.text,
      'owned', p.proowner OPERATOR(pg_catalog.=) ns.nspowner,
      'current', p.prosecdef AND p.proconfig IS NOT NULL
                 AND p.proconfig OPERATOR(pg_catalog.=) ARRAY[$6]::pg_catalog.text[]
                 AND p.prosrc OPERATOR(pg_catalog.=) $7))
    FROM pg_catalog.pg_proc p
    WHERE p.pronamespace OPERATOR(pg_catalog.=) ns.oid
      AND pg_catalog.left(p.proname::pg_catalog.text, 7) OPERATOR(pg_catalog.=) 'lorvak$'))::pg_catalog.text
FROM ns
)sql";

// json_agg over no rows gives a JSON null, and a missing key an undefined value; both read as an
// empty array here, so "none found" comes out as an empty list.
QStringList texts(const QJsonValue& value)
{
    QStringList result;
    for (const QJsonValue& item : value.toArray())
        result << item.toString();
    return result;
}

// Bound as $4. A matching name alone does not make a trigger the program's: the statement also
// wants it on the asked table and calling a "lorvak$" function that lies in the schema and belongs
// to its owner.
QStringList programTriggerNames()
{
    QStringList names;
    for (const char* name : PgCatalog::programTriggerNames)
        names << QLatin1String(name);
    return names;
}

// The tables of the schema that are the program's own, not the user's: its metadata and the
// change log, which its triggers write with the owner's rights.
QStringList schemaTables()
{
    // Used twice, and both uses must agree: query() asks for these names as $3, and fromResult()
    // tells by them which relations are not the asked table.
    return {QLatin1String(PgCatalog::tableName), QLatin1String(PgChangeLog::logTable),
            QLatin1String(PgChangeLog::versionTable)};
}

// A text array in the server's form; the names hold no quote or backslash.
QString arrayOf(const QStringList& names)
{
    // The names a and b give {"a","b"}; an empty list gives {}, which matches nothing in the
    // statement's ANY.
    QStringList quoted;
    for (const QString& name : names)
        quoted << u'"' + name + u'"';
    return u'{' + quoted.join(u',') + u'}';
}

}  // namespace

// Turns one element of the answer's "relations" array into a Relation. A key that is missing or
// null reads as false or empty.
PgOwnership::Relation PgOwnership::relationFrom(const QJsonObject& object)
{
    Relation relation;
    // The statement lists only relations it found, so being in the answer is the proof; a Relation
    // never filled from it keeps exists false.
    relation.exists = true;
    relation.owner = object.value(QLatin1String("owner")).toString();
    relation.owned = object.value(QLatin1String("owned")).toBool();
    relation.plainTable = object.value(QLatin1String("plain")).toBool();
    relation.markedProtected = object.value(QLatin1String("protected")).toBool();
    // A trigger whose "program" value is false or null goes to the foreign list. On a table other
    // than the asked one that is the case even for a trigger with one of the program's names,
    // since the statement compares the table's name with $2.
    for (const QJsonValue& trigger : object.value(QLatin1String("triggers")).toArray()) {
        const QJsonObject t = trigger.toObject();
        (t.value(QLatin1String("program")).toBool() ? relation.programTriggers : relation.foreignTriggers)
            << t.value(QLatin1String("name")).toString();
    }
    // Reading the metadata is what a writer of rows needs; anything more is the owner's.
    for (const QJsonValue& grant : object.value(QLatin1String("grants")).toArray()) {
        const QJsonObject g = grant.toObject();
        const QString privilege = g.value(QLatin1String("privilege")).toString();
        const QString grantee = g.value(QLatin1String("to")).toString();
        // Worded to follow "revoke" in the message: INSERT granted to boris becomes "INSERT from
        // boris". Grants on single columns are in the answer too, merged with those on the whole
        // table by the statement's UNION.
        if (privilege != QLatin1String("SELECT"))
            relation.otherGrants << QStringLiteral("%1 from %2").arg(privilege, grantee);
        // TRIGGER is kept in both lists because the two checks differ: requireSafeSchema refuses
        // whatever is in otherGrants, while requireProgramTable looks at triggerGrantees alone, so
        // that other roles may be granted the writing of rows in a user's table.
        if (privilege == QLatin1String("TRIGGER"))
            relation.triggerGrantees << grantee;
    }
    // json_agg has no ORDER BY in the statement, so the server's order may vary; sorting keeps the
    // messages the same from one reading to the next.
    relation.foreignTriggers.sort();
    relation.otherGrants.sort();
    relation.triggerGrantees.sort();
    return relation;
}

PgOwnership PgOwnership::read(PgStoreConnection& connection, const QString& table)
{
    const PgStoreConnection::Query asked = query(connection, table);
    return fromResult(connection, table, connection.run(asked.sql, asked.params, true, asked.results));
}

PgStoreConnection::Query PgOwnership::query(const PgStoreConnection& connection, const QString& table)
{
    // The order of the calls is the numbering $1 to $7 in kOwnershipSql; a parameter added in
    // between shifts the ones after it. An empty table is bound as '', which no relation is named,
    // so table_ then stays unfilled.
    PgParams params;
    params.addText(connection.schema())
        .addText(table)
        .addAsText(arrayOf(schemaTables()), kTextArray)
        .addAsText(arrayOf(programTriggerNames()), kTextArray)
        .addText(QLatin1String(PgCatalog::protectedMark))
        .addText(QLatin1String(PgCatalog::functionSearchPath))
        .addText(PgCatalog::counterFunctionBody(connection));
    return {QLatin1String(kOwnershipSql), std::move(params), PgConnection::Format::Text, {}};
}

PgOwnership PgOwnership::fromResult(PgStoreConnection& connection, const QString& table, const PgResult& result)
{
    PgOwnership ownership;
    ownership.place_ = connection.place();
    ownership.tableLocation_ = connection.tableLocation(table);
    ownership.schema_ = connection.schema();
    // The statement selects from ns, which has one row for an existing schema and none otherwise,
    // so no row means that the schema is not there.
    if (result.rows() == 0)
        throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Schema does not exist: %1").arg(ownership.place_));
    // Text that does not parse as JSON gives an empty object, in which "usable" reads as false, so
    // such an answer ends in the refusal below and not in an ownership with nothing to object to.
    const QJsonObject facts = QJsonDocument::fromJson(result.text(0, 0).toUtf8()).object();
    if (!facts.value(QLatin1String("usable")).toBool()) {
        throw EngineError(QStringLiteral("%1: user %2 may not use schema %3: grant USAGE on it")
                              .arg(ownership.place_, facts.value(QLatin1String("user")).toString(), ownership.schema_));
    }
    ownership.owner_ = facts.value(QLatin1String("owner")).toString();
    ownership.currentUser_ = facts.value(QLatin1String("user")).toString();
    // True only if CURRENT_USER is itself the owning role; a member that has not switched to it by
    // SET ROLE gets false.
    ownership.actsAsOwner_ = facts.value(QLatin1String("actsAsOwner")).toBool();
    ownership.creators_ = texts(facts.value(QLatin1String("creators")));
    for (const QJsonValue& item : facts.value(QLatin1String("relations")).toArray()) {
        const QJsonObject object = item.toObject();
        const QString name = object.value(QLatin1String("name")).toString();
        const Relation relation = relationFrom(object);
        // A table named as one of the program's own is that one.
        if (schemaTables().contains(name))
            ownership.schemaTables_.append({name, relation});
        else
            ownership.table_ = relation;
        if (name == QLatin1String(PgCatalog::tableName))
            ownership.metadataExists_ = true;
    }
    // The answer holds the schema's functions whose names begin with "lorvak$". One of another
    // owner is recorded for refusal; one of the owner's is only compared with what the program
    // would make now.
    for (const QJsonValue& item : facts.value(QLatin1String("functions")).toArray()) {
        const QJsonObject object = item.toObject();
        const QString name = object.value(QLatin1String("name")).toString();
        if (!object.value(QLatin1String("owned")).toBool()) {
            // "Current" means that the function runs with its owner's rights, has the expected
            // search_path as its only setting and has exactly the body bound as $7. An outdated
            // one is no refusal here: the flag stays false for the caller to act on.
            ownership.foreignFunctions_
                << QStringLiteral("%1 (of %2)").arg(name, object.value(QLatin1String("owner")).toString());
        } else if (name == QLatin1String(PgCatalog::triggerName) && object.value(QLatin1String("current")).toBool()) {
            ownership.counterFunctionCurrent_ = true;
        }
    }
    ownership.foreignFunctions_.sort();
    return ownership;
}

// Throws at the first objection, so a user who mends one may meet the next on the following try.
// It goes from the schema's rights to the program's tables and then to the functions.
void PgOwnership::requireSafeSchema() const
{
    // Holds grantees of CREATE other than the owner, with PUBLIC for a grant to everyone. A schema
    // without an explicit access list yields none.
    if (!creators_.isEmpty()) {
        throw EngineError(QStringLiteral("%1: others may create objects in schema %2: revoke CREATE from %3")
                              .arg(place_, schema_, creators_.join(QStringLiteral(", "))));
    }
    // Only tables that were found are in this list, so a schema in which the program has made
    // nothing yet passes the loop.
    for (const auto& [meta, relation] : schemaTables_) {
        if (!relation.plainTable)
            throw EngineError(QStringLiteral("%1: %2 is not a table: the program did not make it").arg(place_, meta));
        if (!relation.owned) {
            throw EngineError(QStringLiteral("%1: %2 belongs to role %3, not to the schema's owner %4: the program did "
                                             "not make it")
                                  .arg(place_, meta, relation.owner, owner_));
        }
        // Both lists count, as these tables are to have no triggers at all. The program's list can
        // be filled here when the asked table is one of them.
        if (!relation.foreignTriggers.isEmpty() || !relation.programTriggers.isEmpty()) {
            throw EngineError(QStringLiteral("%1: %2 has triggers the program did not make: %3")
                                  .arg(place_, meta, (relation.foreignTriggers + relation.programTriggers)
                                                         .join(QStringLiteral(", "))));
        }
        // SELECT was left out when the list was filled, so roles that only read these tables pass.
        if (!relation.otherGrants.isEmpty()) {
            throw EngineError(QStringLiteral("%1: others may change %2, which holds %3: revoke %4")
                                  .arg(place_, meta,
                                       meta == QLatin1String(PgCatalog::tableName)
                                           ? QStringLiteral("the tables' layouts and password verifiers")
                                           : QStringLiteral("the tables' change log"),
                                       relation.otherGrants.join(QStringLiteral(", "))));
        }
    }
    if (!foreignFunctions_.isEmpty()) {
        throw EngineError(QStringLiteral("%1: functions not of the schema's owner %2: %3")
                              .arg(place_, owner_, foreignFunctions_.join(QStringLiteral(", "))));
    }
}

// Checks the schema first, since a table's own facts mean little where others can replace the
// metadata or the functions behind its triggers.
void PgOwnership::requireProgramTable() const
{
    requireSafeSchema();
    if (!table_.exists)
        return;  // the layout check says it is missing
    if (!table_.plainTable)
        throw EngineError(QStringLiteral("%1 is not a table: the program did not make it").arg(tableLocation_));
    if (!table_.owned) {
        throw EngineError(QStringLiteral("%1: the table belongs to role %2, not to the schema's owner %3: the program "
                                         "did not make it")
                              .arg(tableLocation_, table_.owner, owner_));
    }
    // A trigger with the program's name that calls some other function is in this list too, so it
    // is refused here and cannot pass for the change trigger looked for below.
    if (!table_.foreignTriggers.isEmpty()) {
        throw EngineError(QStringLiteral("%1: the table has triggers the program did not make: %2")
                              .arg(tableLocation_, table_.foreignTriggers.join(QStringLiteral(", "))));
    }
    if (!table_.triggerGrantees.isEmpty()) {
        throw EngineError(QStringLiteral("%1: others may add triggers to the table: revoke TRIGGER from %2")
                              .arg(tableLocation_, table_.triggerGrantees.join(QStringLiteral(", "))));
    }
    // Comes last, so that "damaged" is said only of a table whose kind, owner and triggers raised
    // no objection.
    if (!table_.programTriggers.contains(QLatin1String(PgCatalog::triggerName)))
        throw EngineError(QStringLiteral("%1 is damaged: its change trigger is missing").arg(tableLocation_));
}

// Needs all of the change log's triggers on the asked table and both log tables in the schema; one
// missing piece gives false. It only answers and does not throw, and it does not check who owns
// the log tables, which requireSafeSchema does.
bool PgOwnership::tableHasChangeLogTriggers() const
{
    for (const QString& name : PgChangeLog::triggerNames()) {
        if (!table_.programTriggers.contains(name))
            return false;
    }
    // schemaTables_ has entries just for tables the server reported, so finding the name is enough
    // to know that the table exists.
    const auto logTable = [this](const char* name) {
        return std::any_of(schemaTables_.begin(), schemaTables_.end(),
                           [name](const auto& kept) { return kept.first == QLatin1String(name); });
    };
    return logTable(PgChangeLog::logTable) && logTable(PgChangeLog::versionTable);
}

QString PgOwnership::notOwnerReason() const
{
    // %1 stands twice and both are replaced: owner clerks and user boris give "belongs to role
    // clerks, and user boris ..." and "add role=clerks". Passing both values in one arg() call
    // keeps a % in a role's name from being taken as a placeholder.
    return QStringLiteral("the schema belongs to role %1, and user %2 makes objects of its own: add role=%1 to the "
                          "alias's location")
        .arg(owner_, currentUser_);
}

// Looks at the acting role alone; the state of the schema is left to requireSafeSchema, which this
// does not call.
void PgOwnership::requireActingAsOwner() const
{
    if (!actsAsOwner_)
        throw EngineError(QStringLiteral("%1: %2").arg(place_, notOwnerReason()));
}

}  // namespace engine
