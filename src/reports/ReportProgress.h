#pragma once

#include <QtGlobal>
#include <exception>

namespace reports {

// Thrown out of the layout when the user cancels a report being made.
class ReportCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Report cancelled"; }
};

// What a report is doing, in the units a reader counts: rows of the report, or pages.
struct ReportStep {
    enum Stage {
        Reading,    // reading and sorting the tables; done/total: work in rows, not shown
        Measuring,  // the columns' widths; done: rows measured (the total is not known yet)
        Paging,     // the page breaks; done of total: rows of the report
        Painting,   // done of total: pages
    };
    Stage stage = Reading;
    qint64 done = 0;
    qint64 total = 0;
};

// Told how far a report has come; the window's progress dialog implements it. It is called
// for every row read, so an implementation keeps its own pace (and lets the program repaint).
class ReportProgress {
public:
    virtual ~ReportProgress() = default;
    // The whole work's part done, all passes together, rising to `total`. May throw
    // ReportCancelled.
    virtual void advance(qint64 done, qint64 total) = 0;
    // What the work is at, told before each advance(); for showing. Ignored unless overridden.
    virtual void describe(const ReportStep& step) { (void)step; }
};

}  // namespace reports
