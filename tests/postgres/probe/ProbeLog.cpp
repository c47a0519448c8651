/*
 * Turns the workstations' log files into one record per change, keyed by its mark, and a list of
 * reads, which the other methods then count, time and sum up. A change's "call" line makes its
 * record and the later "done" line with the same mark completes it. A record that gets no "done"
 * line keeps the default outcome, Killed, and a time of 0.
 */
#include "ProbeLog.h"

#include <QFile>
#include <QStringList>

namespace probe {

Log Log::read(const std::vector<QString>& files)
{
    Log log;
    for (const QString& name : files) {
        QFile file(name);
        // A workstation creates its own log, so one killed early may have left none; its file is
        // passed over.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& bytes : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(bytes);
            const QStringList word = line.split(u' ');
            if (word.value(0) == QLatin1String("call") && word.size() >= 3) {
                Call& call = log.calls[word[1]];
                call.op = word[2] == QLatin1String("inc") ? Call::Increment : Call::Insert;
                // An insert has no counter or value: its fourth word is the "@" time, which
                // toInt() turns into 0.
                call.counter = word.value(3).toInt();
                call.from = word.value(4).toInt();
                call.line = line;
            } else if (word.value(0) == QLatin1String("done") && word.size() >= 4 && log.calls.count(word[1])) {
                Call& call = log.calls[word[1]];
                static const std::map<QString, Call::Outcome> outcomes = {
                    {QStringLiteral("saved"), Call::Saved},
                    {QStringLiteral("notsaved"), Call::NotSaved},
                    {QStringLiteral("unknown"), Call::Unknown},
                    {QStringLiteral("unexpected"), Call::Unexpected}};
                // An outcome word not in the map counts as Unexpected, so it is reported and not
                // lost.
                call.outcome = outcomes.count(word[2]) ? outcomes.at(word[2]) : Call::Unexpected;
                call.ms = word[3].toLongLong();
                call.line += QStringLiteral(" | ") + line;
                if (call.outcome == Call::Unexpected)
                    log.unexpected.push_back(call.line);
            } else if (word.value(0) == QLatin1String("read") && word.size() >= 3) {
                // Drops the leading "read ", so that word 0 is the outcome and word 1 the
                // milliseconds.
                log.reads.push_back(line.mid(5));
                if (word[1] == QLatin1String("unexpected") || word[1] == QLatin1String("wrong"))
                    log.unexpected.push_back(line);
            }
        }
    }
    return log;
}

size_t Log::count(Call::Outcome outcome) const
{
    size_t n = 0;
    for (const auto& [mark, call] : calls)
        n += call.outcome == outcome;
    return n;
}

std::vector<QString> Log::tooLong(qint64 ms) const
{
    std::vector<QString> found;
    for (const auto& [mark, call] : calls)
        if (call.ms > ms)
            found.push_back(call.line);
    for (const QString& read : reads)
        if (read.section(u' ', 1, 1).toLongLong() > ms)
            found.push_back(QStringLiteral("read ") + read);
    return found;
}

QString Log::summary() const
{
    qint64 longest = 0;
    std::map<QString, int> notSavedWhy;  // the error texts' first words, for the reader
    for (const auto& [mark, call] : calls) {
        longest = std::max(longest, call.ms);
        // After " | " comes "done MARK notsaved MS TEXT", so words 4 to 9 are the first six of the
        // error. A shorter text takes in the "@" time too, and is then grouped apart.
        if (call.outcome == Call::NotSaved)
            ++notSavedWhy[call.line.section(QStringLiteral(" | "), 1).section(u' ', 4, 9)];
    }
    int readErrors = 0;
    for (const QString& read : reads) {
        longest = std::max(longest, read.section(u' ', 1, 1).toLongLong());
        // Counts "error" alone: "unexpected" and "wrong" reads are in `unexpected`.
        readErrors += read.startsWith(QLatin1String("error"));
    }
    QString text = QStringLiteral("%1 changes: %2 saved, %3 not saved, %4 not known, %5 cut off by a kill; "
                                  "%6 reads, %7 failed; longest call %8 ms\n")
                       .arg(calls.size())
                       .arg(count(Call::Saved))
                       .arg(count(Call::NotSaved))
                       .arg(count(Call::Unknown))
                       .arg(count(Call::Killed))
                       .arg(reads.size())
                       .arg(readErrors)
                       .arg(longest);
    for (const auto& [why, n] : notSavedWhy)
        text += QStringLiteral("  not saved %1x: %2\n").arg(n).arg(why);
    return text;
}

}  // namespace probe
