#pragma once

#include <QByteArrayView>
#include <QString>

namespace tools {

// Where a tool writes its output: a file, written whole or not at all, or the standard output.
// A file's bytes go to a private scratch file in its folder (mode 0600: the rows are the
// pharmacy's data) that takes the file's place only when every byte was written and synced,
// so a failed export leaves no half file and an older file whole. Every failure throws
// EngineError naming the file and saying what happened ("The disk is full while writing …").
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

    QString path_;     // empty for the standard output
    QString scratch_;  // the file being written, beside path_
    int descriptor_ = -1;
};

}  // namespace tools
