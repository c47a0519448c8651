#pragma once

#include "LockHolder.h"

#include <QString>
#include <stdexcept>
#include <vector>

namespace engine {

// Every failure of the table engine: a missing alias or table file, a locked table,
// a wrong password, a bad value or filter, an operation in the wrong state, a server that
// does not answer. The text is English, names the component or place in front, and is what
// tools and logs show; callers decide by the kind, and windows word their Russian messages
// from it.
class EngineError : public std::runtime_error {
public:
    enum class Kind {
        Other,
        NotFound,            // no such alias, folder, schema, table, index, field or record
        KeyViolation,        // a unique index holds the key already; nothing was written
        RecordChanged,       // the row was changed or deleted by someone else since it was read
        TableLocked,         // another holder keeps the table from this opening
        RecordLocked,        // another user's transaction holds the row past the lock wait
        PasswordMissing,     // a protected table, and no password was given
        PasswordRefused,     // the password given does not open the table, or the server refused it
        ServerTimeout,       // a server call past its deadline: cancelled, its connection closed
        ServerCallCancelled, // the user gave up waiting for the server: its connection closed
        ConnectionLost,      // the connection to the server was lost, and not made again
        ServerUnreachable,   // no connection to the server could be made
        SaveUnknown,         // the connection was lost during a commit, and whether it landed is not known
    };

    // Kind::Other: a failure no caller tells apart from the others.
    explicit EngineError(const QString& message) : EngineError(Kind::Other, message) {}
    EngineError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    Kind kind_;
    QString message_;
};

// A table that another holder keeps from this opening: held exclusively by someone, or (for
// an exclusive opening) open anywhere else. Names the holders as they told it, never the
// asker: "Table is locked by another user (boris on apteka-2 since 10:42): <location>", the
// parenthesis left out when no holder could be read. Windows word it from the parts.
class TableLockedError : public EngineError {
public:
    TableLockedError(const QString& location, const QString& tableName, bool heldExclusively,
                     std::vector<LockHolder> holders);

    // The table as the program names it ("lek_list.DB").
    const QString& tableName() const { return tableName_; }
    // True when a holder has the table to itself; false when it is open elsewhere and this
    // opening wanted it alone.
    bool heldExclusively() const { return heldExclusively_; }
    // Every holder read, earliest first (the text names kHoldersNamed of them).
    const std::vector<LockHolder>& holders() const { return holders_; }

private:
    QString tableName_;
    bool heldExclusively_;
    std::vector<LockHolder> holders_;
};

// A save or delete refused because someone else changed or deleted the row since it was
// read (or shown): "<component>: Record was changed by another user".
class RecordChanged : public EngineError {
public:
    explicit RecordChanged(const QString& message) : EngineError(Kind::RecordChanged, message) {}
};

// The silent abort: an event handler throws it to cancel the operation it guards.
// Whoever runs handlers shows nothing for it.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace engine
