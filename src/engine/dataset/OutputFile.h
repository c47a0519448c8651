#pragma once

#include <QByteArrayView>
#include <QString>

namespace engine {

// Where a tool or a report writes its output: a file, written whole or not at all, or the
// standard output. A file's bytes go to a private scratch file in its folder (mode 0600: the
// rows are the pharmacy's data) that takes the file's name only when every byte was written
// and synced, so a failed or cancelled output leaves no half file and an older file whole.
// The name is replaced, never followed: a symbolic link of that name is itself replaced, so a
// link planted in a shared folder cannot make the output overwrite or create another file.
// A device or pipe of that name (/dev/null) is written to as a stream, never replaced; a
// folder of that name, or a link to one, is refused at once ("FILE is a folder").
// Every failure throws EngineError naming the file and saying what happened ("The disk is
// full while writing …").
class OutputFile {
public:
    explicit OutputFile(const QString& path);
    static OutputFile standardOutput();
    ~OutputFile();  // a file not committed leaves nothing behind
    OutputFile(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;

    void write(QByteArrayView bytes);
    // Makes what was written durable and, for a file, puts it in place.
    void commit();

private:
    OutputFile() = default;
    [[noreturn]] void fail(int error) const;

    QString path_;     // the name given; empty for the standard output
    QString scratch_;  // the file being written beside path_; empty for a stream
    int descriptor_ = -1;
    bool ownsDescriptor_ = false;
};

}  // namespace engine
