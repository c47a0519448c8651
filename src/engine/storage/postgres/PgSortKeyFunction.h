#pragma once

#include "engine/dataset/FieldType.h"

#include <QList>
#include <QString>

namespace engine {

class PgLayout;
class PgStoreConnection;

// The server's own copy of the sort keys (Collation.h), so that a row written by psql or any
// other program is found and ordered as if this program had written it.
//
// "lorvak$sortkey"(text, case_insensitive) is engine::sortKey as a server function, its data
// (each code point's rank, case and "ё" marks, as ranges of code points) generated from the
// engine's own definition (CollationWeights.h) when it is made. A row trigger on each table
// with text fields ("lorvak$keys", BEFORE INSERT OR UPDATE) computes the keys of a row
// inserted, and of a text or key changed by an update, from the text. This program's own
// writes carry keys the engine computed and say so by a setting of their session
// (sessionSql), so that its bulk inserts skip the trigger; a writer that does not say so
// gets its keys computed by the server, whatever it put into the key columns.
class PgSortKeyFunction {
public:
    static constexpr const char* functionName = "lorvak$sortkey";
    static constexpr const char* triggerFunctionName = "lorvak$keys";

    // Run once on every connection of the program.
    static QString sessionSql();

    // Both functions made or replaced, inside the caller's transaction under the metadata's
    // lock (PgCatalog::ensure).
    static void ensureFunctions(PgStoreConnection& connection);
    // The trigger on a table just made; nothing for a table without text fields.
    static void createTrigger(PgStoreConnection& connection, const QString& table, const QList<FieldDef>& fields);
    // At opening: a table made before the server kept the keys gets the functions and its
    // trigger, and the keys of rows written past the program then are put right (all of them
    // in a table of up to 20,000 rows, else those with text but no keys), in a transaction of
    // its own under the metadata's lock. Throws EngineError naming the table when the user
    // may not change it.
    static void ensureTrigger(PgStoreConnection& connection, const QString& table, const PgLayout& layout);

    // The function's text, for the tests that compare it with the engine's.
    static QString functionSql(const PgStoreConnection& connection);
};

}  // namespace engine
