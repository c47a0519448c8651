#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <vector>

namespace engine {

// Who holds a table, as the holder itself told it (a record in a folder's lock file, a server
// connection's application name): shown in a refusal, never trusted for anything else. Every
// text is already cleaned for display (cleanForDisplay); a part nobody told is empty, a time
// nobody told is invalid.
struct LockHolder {
    QString login;
    QString host;
    QDateTime since;  // when it took the table
    bool exclusive = false;
};

// This workstation as it names itself when it holds a table: the system's login and host name.
struct Workstation {
    QString login;
    QString host;
};
const Workstation& thisWorkstation();
// A helper that stands in for another workstation (a second copy in a test) names itself so.
void standInForWorkstation(const Workstation& workstation);

// Longest login and host name a holder is shown with; longer ones are cut.
constexpr int kHolderLoginLength = 32;
constexpr int kHolderHostLength = 64;
// At most this many holders are named; the rest are counted.
constexpr int kHoldersNamed = 5;

// `text` as it may be shown whatever another user put into it: control, format (bidi) and
// separator characters become '?', and beyond `maxLength` characters it is cut, ending in "…".
QString cleanForDisplay(const QString& text, int maxLength);

// "10:42" in this workstation's local time, with the date before it when it is not today
// (`dateFormat`: "yyyy-MM-dd", "dd.MM.yyyy").
QString holderTime(const QDateTime& since, const QString& dateFormat);

// "boris on apteka-2 since 10:42", the parts not known left out; empty when nothing is.
QString describeHolder(const LockHolder& holder);

}  // namespace engine
