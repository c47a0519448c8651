#pragma once

#include "reports/ReportProgress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <optional>

class QProgressDialog;
class QWidget;

namespace shell {

// What the progress dialog says of a step: the rows or the pages done, with Russian digit
// grouping («Разбивка на страницы: строка 411 946 из 1 000 000», «Печать: страница 3 из 115»).
QString stepText(const reports::ReportStep& step);

// The progress of a report being made: what it is doing (stepText), a bar of the whole
// work's per cent, and a cancel button. The dialog appears once the work has taken a moment;
// while the report builds it lets the program repaint a few times a second.
class ReportProgressDialog : public reports::ReportProgress {
public:
    explicit ReportProgressDialog(QWidget* parent);
    ~ReportProgressDialog() override;

    void advance(qint64 done, qint64 total) override;  // throws ReportCancelled once cancelled
    void describe(const reports::ReportStep& step) override;

    QProgressDialog* dialog() const { return dialog_; }

private:
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer sinceUpdate_;
    std::optional<reports::ReportStep> step_;
};

}  // namespace shell
