/*
 * Words a locked-table error in Russian and appends it to a window's message. withLockReason finds
 * the error in the exception being handled, lockReason builds the sentence, and describe words
 * each holder for it.
 */
#include "LockReason.h"

#include "engine/dataset/EngineError.h"

#include <QStringList>
#include <exception>

namespace controls {

namespace {

// "boris на apteka-2 с 10:42", each preposition kept on the line of its word (a no-break
// space) when the box wraps the line.
QString describe(const engine::LockHolder& holder)
{
    QStringList parts;
    if (!holder.login.isEmpty())
        parts << holder.login;
    if (!holder.host.isEmpty())
        parts << QStringLiteral("на\u00A0") + holder.host;
    // A time alone names nobody, so such a holder gives an empty string, which lockReason leaves
    // out.
    if (parts.isEmpty())
        return {};
    if (holder.since.isValid())
        parts << QStringLiteral("с\u00A0") + engine::holderTime(holder.since, QStringLiteral("dd.MM.yyyy"));
    return parts.join(u' ');
}

}  // namespace

QString lockReason(const engine::TableLockedError& error)
{
    QStringList named;
    for (const engine::LockHolder& holder : error.holders()) {
        const QString described = describe(holder);
        if (!described.isEmpty())
            named << described;
    }
    // Taken before the list is cut, so the plural wording and the remainder count every named
    // holder: with a limit of 3, five would end in «и ещё 2».
    const qsizetype all = named.size();
    if (all > engine::kHoldersNamed) {
        named = named.mid(0, engine::kHoldersNamed);
        named << QStringLiteral("и ещё %1").arg(all - engine::kHoldersNamed);
    }
    QString reason = QStringLiteral("Таблица ") + error.tableName();
    if (error.heldExclusively())
        reason += QStringLiteral(" открыта монопольно");
    else if (all > 1)
        reason += QStringLiteral(" открыта на других рабочих местах");
    else
        reason += QStringLiteral(" открыта на другом рабочем месте");
    // The exclusive wording has not yet said where the table is open; the other one has.
    if (named.isEmpty())
        return error.heldExclusively() ? reason + QStringLiteral(" на другом рабочем месте") : reason;
    return reason + QStringLiteral(": ") + named.join(QStringLiteral(", "));
}

QString withLockReason(const QString& message)
{
    try {
        // The pointer is null when no exception is being handled, and a null one must not be
        // rethrown.
        if (const std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const engine::TableLockedError& error) {
        return message + QStringLiteral("\n\n") + lockReason(error);
    } catch (...) {
    }
    return message;
}

}  // namespace controls
