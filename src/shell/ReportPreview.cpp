/*
 * Makes a report and shows it in a modal preview. previewReport reads the tables on a session of
 * its own, closes it, and hands the finished pages to the dialog. Tool bar actions drive the page
 * view, and the view's signals come back to refresh the page number and zoom boxes. A change of
 * paper or orientation goes through changePageSetup, which swaps the new layout in only once it is
 * complete. The dialog owns the report while the view has a bare pointer to it, so the view is
 * told first whenever the report is replaced or destroyed.
 */
#include "shell/ReportPreview.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "data/Unit2.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/PasswordPrompt.h"
#include "engine/dataset/Session.h"
#include "reports/PagedReport.h"
#include "reports/PdfFile.h"
#include "shell/ReportHeading.h"
#include "shell/ReportPageView.h"
#include "shell/ReportProgressDialog.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <malloc.h>

namespace shell {

namespace {

// Qt's own print preview's texts, in the language of Qt's translation.
QString qtText(const char* text)
{
    // The context has to be the class name under which Qt's catalogue files these texts. With no
    // translation loaded, translate gives back the English text itself.
    return QCoreApplication::translate("QPrintPreviewDialog", text);
}

QIcon qtIcon(const char* name)
{
    const QString images = QStringLiteral(":/qt-project.org/dialogs/qprintpreviewdialog/images/");
    QIcon fallback;
    // Both sizes go into one icon, so Qt takes the one nearest to the tool bar's icon size:
    // "zoom-in" loads zoom-in-24.png and zoom-in-32.png.
    for (const char* size : {"-24.png", "-32.png"})
        fallback.addFile(images + QLatin1String(name) + QLatin1String(size));
    return fallback;
}

// Says whether the engine asked for a password: the program's own did not open the table.
class RefusedPassword : public engine::PasswordPrompt {
public:
    std::optional<QString> askPassword(const QString&, const QString&) override
    {
        // Having no password to offer is the whole answer; the flag lets previewReport tell a
        // refused password from other failures.
        refused = true;
        return std::nullopt;
    }
    bool refused = false;
};

// Must stay in ascending order: zooming in takes the first larger step, zooming out walks back
// from the end. The combo box items are made from this array, so an item's index is also an index
// here.
const qreal zoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

}  // namespace

QString reportTitle(reports::ReportKind kind)
{
    switch (kind) {
    case reports::ReportKind::PriceList:
        return QStringLiteral("Прайс-лист");
    case reports::ReportKind::Stock:
        return QStringLiteral("Остатки на складе");
    case reports::ReportKind::Clients:
        break;
    }
    // Standing after the switch, this also gives a value outside the enumerators a title instead
    // of running off the end of the function.
    return QStringLiteral("Клиенты");
}

// The report must not be null, as its title and page set-up are read at once. The settings are
// held by reference and written by changePageSetup, so they must outlive the dialog.
ReportPreview::ReportPreview(std::unique_ptr<reports::PagedReport> report, ReportSettings& settings, QWidget* parent)
    : QDialog(parent), report_(std::move(report)), settings_(settings), printer_(QPrinter::HighResolution)
{
    // One printer dot is then one layout unit.
    printer_.setResolution(reports::PagedReport::unitsPerInch);
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(report_->title());
    printer_.setDocName(report_->title());
    printer_.setPageLayout(report_->pageSetup());

    toolBar_ = new QToolBar(this);
    view_ = new ReportPageView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(view_, 1);

    connect(addAction("fitWidth", "Fit width", "zoom-fit-width"), &QAction::triggered, view_, &ReportPageView::fitWidth);
    connect(addAction("fitPage", "Fit page", "zoom-fit-page"), &QAction::triggered, view_, &ReportPageView::fitPage);
    zoom_ = new QComboBox(this);
    zoom_->setObjectName(QStringLiteral("zoom"));
    zoom_->setEditable(true);
    zoom_->setInsertPolicy(QComboBox::NoInsert);
    zoom_->setMinimumContentsLength(6);  // "137.5%" whole
    zoom_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (qreal step : zoomSteps)
        zoom_->addItem(QStringLiteral("%1%").arg(step * 100));
    toolBar_->addWidget(zoom_);
    // Takes "150", "150%" and "150 %" alike: the sign and the spaces go, and 150 / 100 sets zoom
    // 1.5. The number is read with a decimal point whatever the locale, so "137,5" is no number.
    // Text that fails, or is not above zero, changes nothing, and showZoom puts the zoom in force
    // back into the box.
    connect(zoom_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const qreal percent = zoom_->currentText().remove(u'%').trimmed().toDouble(&ok);
        if (ok && percent > 0)
            view_->setZoom(percent / 100);
        showZoom(view_->zoom());
    });
    // NoInsert keeps typed text out of the list, so the index always falls on a step of zoomSteps.
    connect(zoom_, &QComboBox::activated, this, [this](int index) { view_->setZoom(zoomSteps[index]); });
    connect(addAction("zoomIn", "Zoom in", "zoom-in"), &QAction::triggered, this, [this] {
        for (qreal step : zoomSteps) {
            // The margin stops a zoom that is a hair under a step, say 0.9999, from "growing" to
            // 1.0 with nothing seen to move; it goes to 1.25. At the last step the loop ends and
            // nothing happens.
            if (step > view_->zoom() + 0.001)
                return view_->setZoom(step);
        }
    });
    connect(addAction("zoomOut", "Zoom out", "zoom-out"), &QAction::triggered, this, [this] {
        for (auto it = std::rbegin(zoomSteps); it != std::rend(zoomSteps); ++it) {
            // From a fitted zoom of 1.37 this goes down to 1.25.
            if (*it < view_->zoom() - 0.001)
                return view_->setZoom(*it);
        }
    });
    toolBar_->addSeparator();
    portrait_ = addAction("portrait", "Portrait", "layout-portrait");
    landscape_ = addAction("landscape", "Landscape", "layout-landscape");
    for (QAction* action : {portrait_, landscape_})
        action->setCheckable(true);
    connect(portrait_, &QAction::triggered, this, [this] { turnTo(QPageLayout::Portrait); });
    connect(landscape_, &QAction::triggered, this, [this] { turnTo(QPageLayout::Landscape); });
    toolBar_->addSeparator();
    connect(addAction("firstPage", "First page", "go-first"), &QAction::triggered, this, [this] { view_->showPage(1); });
    connect(addAction("previousPage", "Previous page", "go-previous"), &QAction::triggered, this,
            [this] { view_->showPage(view_->currentPage() - 1); });
    pageNumber_ = new QLineEdit(this);
    pageNumber_->setObjectName(QStringLiteral("pageNumber"));
    pageNumber_->setAlignment(Qt::AlignRight);
    // The upper bound is only a large number, not the page count, because the count changes with
    // each new layout. An empty box is not acceptable input, so editingFinished does not come from
    // it.
    pageNumber_->setValidator(new QIntValidator(1, 1 << 30, pageNumber_));
    pageCount_ = new QLabel(this);
    pageCount_->setObjectName(QStringLiteral("pageCount"));
    toolBar_->addWidget(pageNumber_);
    toolBar_->addWidget(pageCount_);
    connect(pageNumber_, &QLineEdit::editingFinished, this, [this] {
        view_->showPage(pageNumber_->text().toInt());
        // Written back from the view, so the box shows the page really in view and not the one
        // typed.
        showPageNumber(view_->currentPage());
    });
    connect(addAction("nextPage", "Next page", "go-next"), &QAction::triggered, this,
            [this] { view_->showPage(view_->currentPage() + 1); });
    connect(addAction("lastPage", "Last page", "go-last"), &QAction::triggered, this,
            [this] { view_->showPage(report_->pageCount()); });
    toolBar_->addSeparator();
    connect(addAction("pageSetup", "Page setup", "page-setup"), &QAction::triggered, this,
            &ReportPreview::pageSetupClicked);
    connect(addAction("print", "Print", "printer"), &QAction::triggered, this, &ReportPreview::printClicked);
    QAction* pdf = toolBar_->addAction(QStringLiteral("Сохранить в PDF…"));
    pdf->setObjectName(QStringLiteral("savePdf"));
    connect(pdf, &QAction::triggered, this, &ReportPreview::savePdfClicked);

    connect(view_, &ReportPageView::currentPageChanged, this, &ReportPreview::showPageNumber);
    connect(view_, &ReportPageView::zoomChanged, this, &ReportPreview::showZoom);
    view_->setReport(report_.get());
    // The boxes are filled by hand once, so they are right even if setReport caused no signal.
    showPageNumber(view_->currentPage());
    showZoom(view_->zoom());
    turnTo(report_->pageSetup().orientation());  // only ticks the button

    if (parent && parent->screen()) {
        // Room for the whole tool bar and a page that can be read.
        const QSize screen = parent->screen()->availableSize();
        // An available area of 1920 by 1080 gives a dialog of 1536 by 972.
        resize(screen.width() * 4 / 5, screen.height() * 9 / 10);
    }
}

ReportPreview::~ReportPreview()
{
    // The view is a child widget, destroyed only by the base class after the members are gone, so
    // it has to let go of the report first. The report is then released here and not left to the
    // member's own destructor, which would run after malloc_trim and leave it nothing to return.
    view_->setReport(nullptr);
    report_.reset();
    malloc_trim(0);  // the pages' memory goes back to the system, not only to the heap
}

// The underscore in qtText_ keeps the parameter from hiding the function qtText, which is called
// with it.
QAction* ReportPreview::addAction(const char* objectName, const char* qtText_, const char* icon)
{
    QAction* action = toolBar_->addAction(qtIcon(icon), qtText(qtText_));
    action->setObjectName(QLatin1String(objectName));
    return action;
}

void ReportPreview::showPageNumber(int page)
{
    pageNumber_->setText(QString::number(page));
    pageCount_->setText(QStringLiteral(" / %1 ").arg(report_->pageCount()));
    // The box is as wide as the digits of the page count and two more: 115 pages give the width of
    // five zeros. It is worked out on each call because a new layout can change the count.
    const int digits = int(QString::number(report_->pageCount()).size());
    pageNumber_->setFixedWidth(pageNumber_->fontMetrics().horizontalAdvance(QString(digits + 2, u'0')));
}

void ReportPreview::showZoom(qreal zoom)
{
    // Rounded to a tenth of a per cent: 1.3749 becomes 1375 / 10.0 and shows "137.5%", while 1.0
    // shows "100%". Only the edit text changes, so no item is activated and the zoom is not set
    // again.
    zoom_->setEditText(QStringLiteral("%1%").arg(qRound(zoom * 1000) / 10.0));
}

bool ReportPreview::changePageSetup(const QPageLayout& pageSetup)
{
    ReportProgressDialog progress(this);
    std::unique_ptr<reports::PagedReport> laidOut;
    try {
        laidOut = report_->laidOutAgain(pageSetup, &progress);
    } catch (const reports::ReportCancelled&) {
        // The clicked orientation button is already ticked. As the report has not changed, turnTo
        // only sets the ticks back.
        turnTo(report_->pageSetup().orientation());
        return false;
    }
    // The view gets the new pages before the move below destroys the old ones, which it would
    // otherwise still point to.
    view_->setReport(laidOut.get());
    report_ = std::move(laidOut);
    printer_.setPageLayout(report_->pageSetup());
    // The settings are shared with the caller, so the next report starts on this paper.
    settings_.pageSetup = report_->pageSetup();
    showPageNumber(view_->currentPage());
    // The report now has this orientation, so turnTo stops after the ticks and does not come back
    // here.
    turnTo(report_->pageSetup().orientation());
    return true;
}

// Works together with changePageSetup, and each calls the other. On a portrait report a click on
// Landscape ticks that button, finds the report different and lays it out; changePageSetup then
// calls back with the orientation the report ended up with, and the check below ends the round.
// Clicking the button already ticked would untick it, and setChecked puts the tick back.
void ReportPreview::turnTo(QPageLayout::Orientation orientation)
{
    portrait_->setChecked(orientation == QPageLayout::Portrait);
    landscape_->setChecked(orientation == QPageLayout::Landscape);
    if (orientation == report_->pageSetup().orientation())
        return;
    QPageLayout turned = report_->pageSetup();
    turned.setOrientation(orientation);
    changePageSetup(turned);
}

void ReportPreview::pageSetupClicked()
{
    // The dialog edits the printer's own layout, so it has to start from the paper of the pages on
    // screen. Accepting it unchanged costs no new layout.
    printer_.setPageLayout(report_->pageSetup());
    QPageSetupDialog dialog(&printer_, this);
    if (controls::Application::instance().dialogs().showModal(dialog) == QDialog::Accepted &&
        !printer_.pageLayout().isEquivalentTo(report_->pageSetup()))
        changePageSetup(printer_.pageLayout());
    // After a cancelled dialog or a cancelled layout the printer would still carry the paper that
    // was not taken up.
    printer_.setPageLayout(report_->pageSetup());
}

bool ReportPreview::printOn(QPrinter& printer)
{
    // Points at the preview's pages or at forPrinter, which is declared outside the try block and
    // so outlives the painting.
    const reports::PagedReport* pages = report_.get();
    std::unique_ptr<reports::PagedReport> forPrinter;
    ReportProgressDialog progress(this);
    try {
        // Other paper chosen in the print dialog: laid out for it, the preview staying.
        if (!printer.pageLayout().isEquivalentTo(report_->pageSetup())) {
            forPrinter = report_->laidOutAgain(printer.pageLayout(), &progress);
            pages = forPrinter.get();
        }
        if (reports::printOnPrinter(*pages, printer, &progress))
            return true;
        // The progress dialog is application-modal, so it is hidden before a message asks for the
        // user's attention.
        progress.dialog()->hide();
        controls::Application::instance().dialogs().showMessage(QStringLiteral("Не удалось начать печать."));
    } catch (const reports::ReportCancelled&) {
    } catch (const std::exception&) {
        progress.dialog()->hide();
        controls::Application::instance().reportCurrentException();
    }
    // Reached silently after a cancel, and after a failure the user has been told of.
    return false;
}

void ReportPreview::printClicked()
{
    printer_.setPageLayout(report_->pageSetup());
    printer_.setResolution(reports::PagedReport::unitsPerInch);
    QPrintDialog dialog(&printer_, this);
    if (controls::Application::instance().dialogs().showModal(dialog) == QDialog::Accepted)
        printOn(printer_);
    // Paper picked for one print job is not kept: the printer goes back to the preview's.
    printer_.setPageLayout(report_->pageSetup());
}

// The cancel has its own handler ahead of the general one, so it ends without a message.
bool ReportPreview::savePdf(const QString& path)
{
    ReportProgressDialog progress(this);
    try {
        reports::writePdf(*report_, path, &progress);
        return true;
    } catch (const reports::ReportCancelled&) {
    } catch (const std::exception&) {
        progress.dialog()->hide();
        controls::Application::instance().reportCurrentException();
    }
    return false;
}

void ReportPreview::savePdfClicked()
{
    QFileDialog dialog(this, QStringLiteral("Сохранить в PDF"), QDir::homePath(), QStringLiteral("PDF (*.pdf)"));
    dialog.setObjectName(QStringLiteral("SavePdf"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an ending gets this one: "stock" is saved as stock.pdf.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(report_->title() + QStringLiteral(".pdf"));
    if (controls::Application::instance().dialogs().showModal(dialog) != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty())
        return;
    savePdf(dialog.selectedFiles().constFirst());
}

void previewReport(reports::ReportKind kind, ReportSettings& settings, QWidget* parent)
{
    TDataModule2& dm = *DataModule2;
    const QString alias = dm.Database1.databaseName();
    // Takes over the configuration, store locator and passwords of ses1, but not its state, so it
    // does not matter whether ses1 is open.
    engine::Session session(dm.ses1.config(), dm.ses1.storeLocator());
    session.setSessionName(QStringLiteral("report"));
    for (const QString& password : dm.ses1.passwords())
        session.addPassword(password);
    session.addPassword(settings.tablesPassword);
    RefusedPassword prompt;
    session.setPasswordPrompt(&prompt);

    std::unique_ptr<reports::PagedReport> report;
    {
        // The inner block destroys the progress dialog before the preview opens.
        ReportProgressDialog progress(parent);
        try {
            session.open();
            report = reports::PagedReport::make(reports::makeReport(kind, session, alias),
                                                reportHeader(alias), settings.pageSetup, &progress);
        } catch (const reports::ReportCancelled&) {
        } catch (const engine::Abort&) {
        } catch (const std::exception&) {
            progress.dialog()->hide();
            if (prompt.refused) {
                controls::Application::instance().dialogs().showMessage(
                    QStringLiteral("Пароль к таблицам алиаса «%1» не подошёл: отчёт не составлен. "
                                   "Выберите алиас заново и откройте отчёт ещё раз.")
                        .arg(alias));
            } else {
                controls::Application::instance().reportCurrentException();
            }
        }
    }
    // Closed after success and failure alike. The preview runs after this, so laying out again,
    // printing and saving have to manage without the session.
    session.close();
    if (!report)
        return;
    ReportPreview preview(std::move(report), settings, parent);
    controls::Application::instance().dialogs().showModal(preview);
}

}  // namespace shell
