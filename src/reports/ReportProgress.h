#pragma once

#include <QtGlobal>
#include <exception>

namespace reports {

// Thrown out of the layout when the user cancels a report being made.
class ReportCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Report cancelled"; }
};

// Told how far a report has come; the window's progress dialog implements it. It is called
// for every row read, so an implementation keeps its own pace (and lets the program repaint).
class ReportProgress {
public:
    virtual ~ReportProgress() = default;
    // May throw ReportCancelled.
    virtual void advance(qint64 done, qint64 total) = 0;
};

}  // namespace reports
