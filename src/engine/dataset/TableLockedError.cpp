/*
 * Turns the holders of a table's lock into the error's message, and keeps them in the error in the
 * same earliest-first order.
 */
#include "EngineError.h"

#include <QStringList>
#include <algorithm>

namespace engine {

namespace {

std::vector<LockHolder> earliestFirst(std::vector<LockHolder> holders)
{
    // Stable, so holders with equal or unknown times keep the order they came in.
    std::stable_sort(holders.begin(), holders.end(), [](const LockHolder& a, const LockHolder& b) {
        // A holder whose time is unknown goes last.
        return a.since.isValid() && (!b.since.isValid() || a.since < b.since);
    });
    return holders;
}

QString lockedText(const QString& location, const std::vector<LockHolder>& holders)
{
    QStringList named;
    for (const LockHolder& holder : holders) {
        const QString described = describeHolder(holder);
        if (!described.isEmpty())
            named << described;
    }
    if (named.isEmpty())
        return QStringLiteral("Table is locked by another user: %1").arg(location);
    // Counted before the cut: with kHoldersNamed at 3, five described holders give three names and
    // "2 more".
    const qsizetype all = named.size();
    if (all > kHoldersNamed) {
        named = named.mid(0, kHoldersNamed);
        named << QStringLiteral("%1 more").arg(all - kHoldersNamed);
    }
    // One arg() call fills all three places at once, so a "%1" inside a holder's description or
    // the location stays plain text.
    return QStringLiteral("Table is locked by %1 (%2): %3")
        .arg(all == 1 ? QStringLiteral("another user") : QStringLiteral("other users"), named.join(QStringLiteral(", ")),
             location);
}

}  // namespace

// The base is initialized first, so it gets a copy of the holders; only then are they moved.
TableLockedError::TableLockedError(const QString& location, const QString& tableName, bool heldExclusively,
                                   std::vector<LockHolder> holders)
    : EngineError(Kind::TableLocked, lockedText(location, earliestFirst(holders))),
      tableName_(tableName),
      heldExclusively_(heldExclusively),
      holders_(earliestFirst(std::move(holders)))
{
}

}  // namespace engine
