#pragma once

#include <QString>
#include <stdexcept>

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
