#pragma once

#include "LockHolder.h"

#include <QString>
#include <stdexcept>
#include <vector>

namespace engine {

// Every failure of the table engine: a missing alias or table file, a locked table,
// a wrong password, a bad value or filter, an operation in the wrong state.
// The text is the one shown to the user.
class EngineError : public std::runtime_error {
public:
    explicit EngineError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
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
    using EngineError::EngineError;
};

// The silent abort: an event handler throws it to cancel the operation it guards.
// Whoever runs handlers shows nothing for it.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace engine
