/*
 * Shows the progress of report work in a modal dialog and turns its cancel button into an
 * exception. The work calls describe to say what it is doing and advance to give its counts; only
 * advance touches the dialog, lets events run and notices a cancel.
 */
#include "shell/ReportProgressDialog.h"

#include "text/MoneyText.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QProgressDialog>

namespace shell {

namespace {

// How often the dialog moves and the program repaints while a report builds.
constexpr qint64 updateMilliseconds = 100;

}  // namespace

QString stepText(const reports::ReportStep& step)
{
    using reports::ReportStep;
    switch (step.stage) {
    case ReportStep::Reading:
        return QStringLiteral("Чтение и сортировка строк…");
    case ReportStep::Measuring:
        return QStringLiteral("Ширина столбцов: строка %1").arg(text::groupedWhole(step.done));
    case ReportStep::Paging:
        return QStringLiteral("Разбивка на страницы: строка %1 из %2")
            .arg(text::groupedWhole(step.done), text::groupedWhole(step.total));
    case ReportStep::Painting:
        break;
    }
    return QStringLiteral("Печать: страница %1 из %2").arg(text::groupedWhole(step.done), text::groupedWhole(step.total));
}

ReportProgressDialog::ReportProgressDialog(QWidget* parent)
    : dialog_(new QProgressDialog(parent))
{
    dialog_->setObjectName(QStringLiteral("ReportProgress"));
    dialog_->setWindowTitle(QStringLiteral("Отчёт"));
    dialog_->setLabelText(QStringLiteral("Подготовка отчёта…"));
    dialog_->setCancelButtonText(QStringLiteral("Отмена"));
    auto* bar = new QProgressBar(dialog_);
    bar->setFormat(QStringLiteral("%p %"));
    dialog_->setBar(bar);
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(400);
    // Left on, these two would reset and hide the dialog as soon as the bar reached its maximum;
    // here it stays until the destructor.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    sinceUpdate_.start();
}

ReportProgressDialog::~ReportProgressDialog()
{
    // The QPointer is null if the parent has already deleted the dialog, and deleting null does
    // nothing.
    delete dialog_.data();
}

void ReportProgressDialog::advance(qint64 done, qint64 total)
{
    // The first and last counts always pass; one in between that comes 40 ms after the last update
    // is dropped.
    if (done != 0 && done != total && sinceUpdate_.elapsed() < updateMilliseconds)
        return;
    sinceUpdate_.restart();
    // The bar counts in ints; tables of more rows than that are shown in proportion.
    const qint64 scale = total > 0x7fffffff ? total / 0x7fffffff + 1 : 1;
    // A total of 5 000 000 000 gives scale 2 + 1 = 3 and a maximum of 1 666 666 666, which fits an
    // int.
    dialog_->setMaximum(int(total / scale));
    if (step_)
        dialog_->setLabelText(stepText(*step_));
    dialog_->setValue(int(done / scale));  // shows the dialog after its minimum duration
    QCoreApplication::processEvents();
    // Looked at after the events, since the click arrives with them.
    if (dialog_->wasCanceled())
        throw reports::ReportCancelled();
}

void ReportProgressDialog::describe(const reports::ReportStep& step)
{
    // Only kept; the label follows at the next advance that is not dropped.
    step_ = step;
}

}  // namespace shell
