#pragma once

#include <QString>

namespace engine {

// What a table's user must not take from other users of the folder it lies in. A group's
// alias folder may be shared as /tmp is (sticky and writable by all): anyone may put a file
// or a link there under a name the program will use, though nobody may replace another's.

// The file `path` stands for, every symbolic link on the way resolved (also towards a file
// not there yet, so that a table created through a link is made at its target). A link is
// followed only where the system's protected_symlinks rule would follow it: in a sticky
// folder that everyone may write to, only a link of this user or of the folder's owner.
// Throws EngineError naming the link it refuses, or a loop of links.
QString resolveLinks(const QString& path);

// A rollback journal beside a table (`table` resolved) is played back into the table when
// SQLite finds it, at the opening or at any later read, so it must be a regular file, not a
// link, owned by the table file's owner or by this user (who could write the table anyway).
// Empty when there is no journal or it is such a file, else why it is refused.
QString journalRefusal(const QString& table);
// Throws EngineError naming the journal and `shown` (the table as the caller named it) when
// journalRefusal gives a reason. Called before a table is opened.
void checkJournalBeside(const QString& table, const QString& shown);

}  // namespace engine
