#pragma once

#include <QString>
#include <map>
#include <vector>

// What the probe's workstations logged (ProbeWorkstation.cpp says the lines' form), read back.
namespace probe {

struct Call {
    enum Op { Increment, Insert } op = Insert;
    // Killed: the call was made and its workstation killed before it could say how it ended.
    enum Outcome { Saved, NotSaved, Unknown, Killed, Unexpected } outcome = Killed;
    int counter = 0;
    int from = 0;
    qint64 ms = 0;
    QString line;  // the call's lines, for messages
};

struct Log {
    std::map<QString, Call> calls;  // by mark
    std::vector<QString> reads;     // reads and openings: "OUTCOME MS TEXT"
    std::vector<QString> unexpected;

    static Log read(const std::vector<QString>& files);
    size_t count(Call::Outcome outcome) const;
    // Calls and reads that took longer than `ms`.
    std::vector<QString> tooLong(qint64 ms) const;
    QString summary() const;
};

}  // namespace probe
