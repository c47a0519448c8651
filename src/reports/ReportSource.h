#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace reports {

// A column of a report's table. Text wraps; numbers and phones keep to one line, numbers
// right-aligned.
struct ReportColumn {
    enum Kind { Text, Number, OneLine };
    QString heading;
    Kind kind = Text;

    bool wraps() const { return kind == Text; }
    bool alignRight() const { return kind == Number; }
};

// Receives the lines of one pass over a report, in the order they are printed.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // A group heading across the whole width (a category, "no stock").
    virtual void heading(const QString& text) = 0;
    // A row of the table: one text per column.
    virtual void row(const QStringList& cells) = 0;
    // A line of text after the rows (totals).
    virtual void note(const QString& text) = 0;
    // `count` more rows of the tables were read (for the progress shown to the user).
    virtual void rowsRead(qint64 count) = 0;
};

// What a report prints. It reads its tables through components of its own; the layout runs
// prepare() once and then scan() once per layout pass, each scan giving the same lines.
class ReportSource {
public:
    virtual ~ReportSource() = default;
    virtual QString title() const = 0;
    virtual QList<ReportColumn> columns() const = 0;

    // Opens the tables. Throws engine::EngineError naming the table that cannot be opened.
    virtual void open() = 0;
    // Rows prepare() and one scan() read (valid after open()).
    virtual qint64 prepareLength() const = 0;
    virtual qint64 scanLength() const = 0;
    // Reads what has to be sorted or looked up before the first scan.
    virtual void prepare(ReportSink& sink) = 0;
    virtual void scan(ReportSink& sink) = 0;
};

}  // namespace reports
