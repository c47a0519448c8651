#pragma once

#include <QString>
#include <stdexcept>

namespace text {

// A text that cannot be turned into the value asked for, or a value that does not fit
// the form it is turned into. The message is the one shown to the user.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace text
