#pragma once

#include "ServerFixture.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/TableStore.h"
#include "engine/storage/postgres/PgSchema.h"

#include <QString>
#include <memory>

// The fixture's schema as a server alias would reach it: each store() is one more connection,
// as one more Database component (or workstation) would have.
class StoreFixture : public ServerFixture {
protected:
    QString aliasLocation() const { return uri_ + (uri_.contains(u'?') ? u'&' : u'?') + QStringLiteral("schema=") + schema_; }
    std::unique_ptr<engine::PgSchema> store() const
    {
        return engine::PgSchema::connect(QStringLiteral("apteka"), aliasLocation());
    }
    // The value of one cell, as the server holds it, through the fixture's own connection.
    QString serverText(const QString& sql) const { return db_->exec(sql).text(0, 0); }
};

// Runs `action` and returns the EngineError's text, or a note that none came.
template <typename Action>
QString errorOf(Action&& action)
{
    try {
        action();
    } catch (const engine::EngineError& error) {
        return error.message();
    }
    return QStringLiteral("<no EngineError>");
}

// Runs `action` and returns the EngineError's kind as a number (-1 when none came).
template <typename Action>
int kindOf(Action&& action)
{
    try {
        action();
    } catch (const engine::EngineError& error) {
        return int(error.kind());
    }
    return -1;
}
