#pragma once

#include <QString>

namespace shell {

// The program's own settings, kept in "lorvak.ini" beside "engine.ini":
//   [General]
//   TablesPassword=...
// The file holds a password, so it is only ever readable by its owner (mode 0600).
class AppSettings {
public:
    static constexpr const char* FileName = "lorvak.ini";
    static QString pathIn(const QString& configDirectory);

    // A missing file gives empty settings. An existing file readable by others is made
    // private first. Throws EngineError when the file cannot be read.
    static AppSettings load(const QString& iniPath);
    // Writes the settings, keeping any other keys of the file. A new file is created with
    // mode 0600 before anything is written into it. Throws EngineError on failure.
    void save(const QString& iniPath) const;

    // The tables' master password; empty when none is configured.
    QString tablesPassword() const { return tablesPassword_; }
    void setTablesPassword(const QString& password) { tablesPassword_ = password; }

private:
    QString tablesPassword_;
};

}  // namespace shell
