#pragma once

#include "reports/ReportProgress.h"

#include <QElapsedTimer>
#include <QPointer>

class QProgressDialog;
class QWidget;

namespace shell {

// The progress of a report being made: «Подготовка отчёта…» with the rows done of the rows
// to do, and a cancel button. The dialog appears once the work has taken a moment; while
// the report builds it lets the program repaint a few times a second.
class ReportProgressDialog : public reports::ReportProgress {
public:
    explicit ReportProgressDialog(QWidget* parent);
    ~ReportProgressDialog() override;

    void advance(qint64 done, qint64 total) override;  // throws ReportCancelled once cancelled

    QProgressDialog* dialog() const { return dialog_; }

private:
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer sinceUpdate_;
};

}  // namespace shell
