/*
 * Turns what libpq tells about a failure into a PgError. The server's own primary message comes
 * first, then the result's whole text, then the connection's, and last a fixed sentence, so the
 * error always has a text. A dead connection is reported as lost, whatever the result said.
 */
#include "PgError.h"

namespace engine {

QString PgError::firstLine(const char* text)
{
    // Trimmed before the cut as well, since a leading newline would make the first line empty; a
    // null counts as empty text.
    const QString all = QString::fromUtf8(text ? text : "").trimmed();
    return all.section(QLatin1Char('\n'), 0, 0).trimmed();
}

namespace {

QString withoutSeverity(QString line)
{
    for (const char* prefix : {"ERROR:", "FATAL:", "PANIC:"}) {
        if (line.startsWith(QLatin1String(prefix)))
            return line.mid(int(qstrlen(prefix))).trimmed();
    }
    return line;
}

}  // namespace

PgError PgError::fromResult(PGconn* connection, const PGresult* result)
{
    QString message;
    QByteArray sqlState;
    QString context;
    if (result) {
        context = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_CONTEXT));
        message = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (message.isEmpty())
            message = withoutSeverity(firstLine(PQresultErrorMessage(result)));
    }
    if (message.isEmpty())
        message = withoutSeverity(firstLine(PQerrorMessage(connection)));
    // Asked after the message is gathered, so that the reason reaches both the text and
    // lostReason_; a SQLSTATE the result carried is kept, "08006" only fills a gap.
    if (PQstatus(connection) == CONNECTION_BAD) {
        if (sqlState.isEmpty())
            sqlState = "08006";
        const QString text = message.isEmpty()
            ? QStringLiteral("The connection to the database server was lost")
            : QStringLiteral("The connection to the database server was lost: %1").arg(message);
        PgError lost(text, sqlState, true);
        lost.lostReason_ = message;
        return lost;
    }
    if (message.isEmpty())
        message = QStringLiteral("The database server reported an unknown error");
    PgError error(message, sqlState);
    error.context_ = context;
    return error;
}

}  // namespace engine
