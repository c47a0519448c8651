#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace engine {

// The engine configuration: alias names and the directories they stand for, in file order.
// Stored as an INI file ("engine.ini") with a section
//   [Aliases]
//   rariz5 = /some/directory
// Lines are kept in order (QSettings would sort them, so we read the file ourselves).
class EngineConfig {
public:
    struct Alias {
        QString name;
        QString directory;
    };

    // $XDG_CONFIG_HOME/lorvak, else ~/.config/lorvak.
    static QString defaultConfigDirectory();
    // $XDG_DATA_HOME/lorvak, else ~/.local/share/lorvak.
    static QString defaultDataDirectory();

    // Throws EngineError when the file cannot be read. Unknown sections and comments are ignored.
    static EngineConfig load(const QString& iniPath);
    // Writes the whole file (atomically, through a temporary file) with mode 0600, creating
    // its directory and missing parents with mode 0700. Throws EngineError on failure.
    void save(const QString& iniPath) const;

    const QList<Alias>& aliases() const { return aliases_; }
    QStringList aliasNames() const;
    void addAlias(const QString& name, const QString& directory);
    // Alias names match without regard to letter case.
    std::optional<QString> directoryOf(const QString& aliasName) const;

private:
    QList<Alias> aliases_;
};

}  // namespace engine
