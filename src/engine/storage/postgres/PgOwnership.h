#pragma once

#include "PgStoreConnection.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace engine {

class PgStoreConnection;

// Who made what the program is about to use in a schema, read in one query: the program runs
// nothing (a trigger, a view behind its metadata's name) that a role other than the schema's
// owner could have put there, since it would run with the rights of whoever uses the table.
//
// The program's objects (its tables, their triggers, "lorvak$tables", the change log's tables
// and the "lorvak$..." functions) must belong to the role that owns the schema, the only triggers on a table are
// the program's own (PgCatalog::programTriggerNames) calling the schema's own functions, and no
// role but the owner may create objects in the schema, change the metadata table (the
// layouts and password verifiers) or the change log, or add triggers to a table. Members of the owner role act
// as the owner: they are trusted with everything in the schema.
class PgOwnership {
public:
    // `table` may be empty: then only the schema, the metadata table and the functions.
    // Throws EngineError when the schema is gone or the user may not use it.
    static PgOwnership read(PgStoreConnection& connection, const QString& table = QString());
    // The same in two halves, for sending beside other statements: what to ask, and what its
    // answer says (throwing as read() does).
    static PgStoreConnection::Query query(const PgStoreConnection& connection, const QString& table);
    static PgOwnership fromResult(PgStoreConnection& connection, const QString& table, const PgResult& result);

    // The refusals, as EngineError texts naming the place and what to revoke.
    void requireSafeSchema() const;
    // The table asked: it exists as a table, belongs to the owner, has only the program's triggers.
    void requireProgramTable() const;
    // Making a table or a function needs the owner's own name on it (SET ROLE): objects a member
    // made under the login's name would be refused afterwards.
    void requireActingAsOwner() const;
    // The connection acts as the owner role itself (not only as a member of it).
    bool actsAsOwner() const { return actsAsOwner_; }
    // Why it does not: "user U acts as role R, not as the schema's owner O: add role=O ...".
    QString notOwnerReason() const;

    bool metadataExists() const { return metadataExists_; }
    bool tableExists() const { return table_.exists; }
    // The table carries the mark that only its owner can set: it was protected by a password.
    bool tableMarkedProtected() const { return table_.markedProtected; }
    // The table has the program's trigger of that name (on the program's function).
    bool tableHasTrigger(const QString& name) const { return table_.programTriggers.contains(name); }
    // The change log's triggers are all on the table and its tables in the schema.
    bool tableHasChangeLogTriggers() const;
    // The change counter's function is there as this version of the program makes it.
    bool counterFunctionCurrent() const { return counterFunctionCurrent_; }

private:
    struct Relation {
        bool exists = false;
        QString owner;
        bool owned = false;
        bool plainTable = false;
        bool markedProtected = false;
        QStringList foreignTriggers;
        QStringList programTriggers;
        QStringList otherGrants;    // "PRIVILEGE to ROLE" granted to roles other than the owner
        QStringList triggerGrantees;
    };

    static Relation relationFrom(const QJsonObject& object);

    QString place_;
    QString tableLocation_;
    QString schema_;
    QString owner_;
    QString currentUser_;
    bool actsAsOwner_ = false;
    QStringList creators_;
    QList<std::pair<QString, Relation>> schemaTables_;  // the metadata and the change log, as there
    bool metadataExists_ = false;
    Relation table_;
    QStringList foreignFunctions_;  // "NAME (belongs to ROLE)"
    bool counterFunctionCurrent_ = false;
};

}  // namespace engine
