/*
 * Builds the window that shows and edits one client row at a time, and carries its clicks to the
 * shared clients table. Six boxes are bound to the table through its data source, but the phone
 * sits in an unbound masked box that the code fills and saves by hand. So each move or refresh
 * ends by reloading that box and recording what it showed, and posting compares the box with that
 * record to decide whether the phone is written. The table is opened when the window is shown and
 * closed when it closes.
 */
#include "clients/Unit4.h"

#include "controls/Application.h"
#include "controls/DBEdit.h"
#include "controls/MaskEdit.h"
#include "controls/PixelFont.h"
#include "controls/StandardIcon.h"
#include "data/Unit2.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TformClients* formClients = nullptr;

namespace {

const QString kPhoneMask = QStringLiteral("#### ### ###");

QFont sansSerif(int pixels)
{
    return controls::pixelFont(QStringLiteral("MS Sans Serif"), pixels);
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The table belongs to the data module, not to this window, so DataModule2 must exist before any
// handler runs.
engine::Table& clients()
{
    return DataModule2->tabUsers;
}

}  // namespace

// The build functions assign the button members that connectHandlers() uses, so it has to come
// last. BitBtn1 is created first but added to the layout last, below the stretch, which keeps it
// at the bottom right.
TformClients::TformClients(QWidget* parent) : controls::WorkingWindow(parent)
{
    setObjectName(QStringLiteral("formClients"));
    setWindowTitle(QStringLiteral("  Клиенты"));
    setFont(sansSerif(11));

    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("Выход"), this);
    BitBtn1->setIcon(controls::standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setMinimumWidth(100);

    auto* root = new QVBoxLayout(this);
    root->addWidget(buildFields());
    root->addWidget(buildNavigation());
    root->addWidget(buildEditing());
    root->addStretch();
    root->addWidget(BitBtn1, 0, Qt::AlignRight);

    setFixedSize(391, 580);
    setDefaultButton(BitBtn1);
    connectHandlers();
}

TformClients::~TformClients() = default;

QWidget* TformClients::buildFields()
{
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    const QFont font = sansSerif(16);
    // `box` is the address of a window member, so the loop can create each edit and store it
    // there. Captions hold Cyrillic text and are read as UTF-8; names and fields are plain ASCII.
    struct Row {
        const char* caption;
        controls::DBEdit** box;
        const char* name;
        const char* field;
    };
    const Row rows[] = {
        {"Id_users", &dbeId, "dbeId", "Id_users"},
        {"Имя", &dbeName, "dbeName", "Name"},
        {"Контакт", &dbeContactFIO, "dbeContactFIO", "Contactfio"},
        {"Город", &dbeCity, "dbeCity", "City"},
        {"E-mail", &dbEmail, "dbEmail", "Email"},
        {"Адрес", &dbeAddress, "dbeAddress", "Paddress"},
    };
    int r = 0;
    // Captures `r` by reference and does not advance it: a caption lands on the current row, and
    // placing the box beside it moves on. The six bound rows take 0 to 5, which leaves row 6 for
    // the phone.
    const auto caption = [&](const QString& text) {
        auto* label = new QLabel(text, area);
        label->setFont(font);
        grid->addWidget(label, r, 0);
    };
    for (const Row& row : rows) {
        caption(QString::fromUtf8(row.caption));
        auto* box = new controls::DBEdit(area);
        box->setObjectName(QString::fromLatin1(row.name));
        box->setFont(font);
        box->setDataSource(&DataModule2->dsUsers);
        box->setDataField(QString::fromLatin1(row.field));
        *row.box = box;
        grid->addWidget(box, r++, 1);
    }
    caption(QStringLiteral("Phone"));
    MaskEdit1 = new controls::MaskEdit(area);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setFont(font);
    MaskEdit1->setEditMask(kPhoneMask);
    // Wide enough for the twelve characters of a full phone plus two spare ones, with 16 pixels
    // for the frame and margins.
    MaskEdit1->setFixedWidth(MaskEdit1->fontMetrics().horizontalAdvance(QStringLiteral("8888 888 888__")) + 16);
    grid->addWidget(MaskEdit1, r, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    return area;
}

QWidget* TformClients::buildNavigation()
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    auto* moves = new QHBoxLayout;
    // Takes the member pointer by reference and fills it in. An empty caption, as for sb1 and
    // sbNext, gives a button with only an icon, so its tooltip is then the only text.
    const auto speedButton = [&](QToolButton*& b, const char* name, QStyle::StandardPixmap picture,
                                 const char* caption, const char* hint) {
        b = new QToolButton(area);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(controls::standardIcon(picture));
        b->setText(QString::fromUtf8(caption));
        b->setToolButtonStyle(*caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        b->setToolTip(QString::fromUtf8(hint));
        moves->addWidget(b);
    };
    speedButton(sbFirst, "sbFirst", QStyle::SP_MediaSkipBackward, "Первая", "На первую запись");
    speedButton(sb1, "sb1", QStyle::SP_ArrowLeft, "", "На предыдущую запись");
    speedButton(sbNext, "sbNext", QStyle::SP_ArrowRight, "", "На следующую запись");
    speedButton(sbLast, "sbLast", QStyle::SP_MediaSkipForward, "Последняя", "На последнюю запись");
    moves->addStretch();
    column->addLayout(moves);

    BitBtnRefresh = button(QStringLiteral("BitBtnRefresh"), QStringLiteral("Обновить  (из БД)"), area);
    BitBtnRefresh->setIcon(controls::standardIcon(QStyle::SP_BrowserReload));
    column->addWidget(BitBtnRefresh, 0, Qt::AlignLeft);
    return area;
}

QGroupBox* TformClients::buildEditing()
{
    GroupBox1 = new QGroupBox(QStringLiteral("   Редактировать  "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* layout = new QVBoxLayout(GroupBox1);
    btnEdit = button(QStringLiteral("btnEdit"), QStringLiteral("Начать правку текущей записи"), GroupBox1);
    btnPost = button(QStringLiteral("btnPost"), QStringLiteral("Записать правку текущей записи в БД"), GroupBox1);
    btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("Отменить правку текущей записи"), GroupBox1);
    btnDelete = button(QStringLiteral("btnDelete"), QStringLiteral("Удалить текущую запись"), GroupBox1);
    btnInsert = button(QStringLiteral("btnInsert"), QStringLiteral("Вставить запись перед текущей"), GroupBox1);
    for (QPushButton* b : {btnEdit, btnPost, btnCancel, btnDelete, btnInsert})
        layout->addWidget(b);
    return GroupBox1;
}

void TformClients::connectHandlers()
{
    using controls::Application;
    Application::onClicked(sbFirst, [this] { sbFirstClick(); });
    Application::onClicked(sb1, [this] { sb1Click(); });
    Application::onClicked(sbNext, [this] { sbNextClick(); });
    Application::onClicked(sbLast, [this] { sbLastClick(); });
    Application::onClicked(BitBtnRefresh, [this] { BitBtnRefreshClick(); });
    Application::onClicked(btnEdit, [this] { btnEditClick(); });
    Application::onClicked(btnPost, [this] { btnPostClick(); });
    Application::onClicked(btnCancel, [this] { btnCancelClick(); });
    Application::onClicked(btnDelete, [this] { btnDeleteClick(); });
    Application::onClicked(btnInsert, [this] { btnInsertClick(); });
    Application::onClicked(BitBtn1, [this] { accept(); });
}

// The box must be filled before notePhoneShown(), which reads the box back as the baseline for
// later comparisons.
void TformClients::showPhone()
{
    const engine::Field phone = clients().fieldByName(QStringLiteral("Phone"));
    MaskEdit1->setText(phone.asString());
    notePhoneShown(phone.value());
}

// Keeps three forms of one phone: the raw value to compare with the stored row, its text for
// saving, and the text the box gives back, which the mask may make different from the stored one.
void TformClients::notePhoneShown(const QVariant& stored)
{
    shownPhoneValue_ = stored;
    shownPhone_ = stored.toString();
    shownPhoneReading_ = MaskEdit1->text();
}

// An untouched box yields the stored text, not the box's reading, so formatting added by the mask
// is never saved as if it had been typed.
QString TformClients::phoneToSave() const
{
    return phoneBoxChanged() ? MaskEdit1->text() : shownPhone_;
}

// Compares with the box's own earlier reading, not with the stored text, which could differ with
// nothing typed. Text changed and then typed back counts as unchanged.
bool TformClients::phoneBoxChanged() const
{
    return MaskEdit1->text() != shownPhoneReading_;
}

// Reopening the table comes before showPhone(), which reads the current row.
void TformClients::FormShow()
{
    clients().close();
    clients().open();
    MaskEdit1->setEditMask(kPhoneMask);
    showPhone();
}

void TformClients::FormClose()
{
    clients().close();
}

// The bound boxes follow the table by themselves, the phone box does not. Without showPhone()
// after a move, the box and its baselines would still describe the row just left, and a later post
// would compare against the wrong phone. The other moves follow the same pattern.
void TformClients::sbFirstClick()
{
    clients().first();
    showPhone();
}

void TformClients::sb1Click()
{
    clients().prior();
    showPhone();
}

void TformClients::sbNextClick()
{
    clients().next();
    showPhone();
}

void TformClients::sbLastClick()
{
    clients().last();
    showPhone();
}

// Reloading the phone also replaces anything typed in the box but not posted.
void TformClients::BitBtnRefreshClick()
{
    clients().refresh();
    showPhone();
}

void TformClients::btnEditClick()
{
    BitBtn1->setEnabled(false);
    clients().edit();
}

// A new row takes the box's phone. An edited row gets it only when the user changed the
// box, and then only while the row still holds the phone the box showed: a phone nobody
// typed never overwrites, or refuses, what another workstation saved meanwhile.
void TformClients::btnPostClick()
{
    engine::Table& table = clients();
    engine::Field phone = table.fieldByName(QStringLiteral("Phone"));
    // Read before post(), which ends the edit.
    const bool editing = table.state() == engine::DataSetState::Edit;
    const bool writePhone = !editing || phoneBoxChanged();
    if (writePhone) {
        // For example, the box showed A and the user typed C: A is handed over as the seen value
        // and C is assigned. With the box untouched, neither happens and the phone stays out of
        // the edit.
        if (editing)
            table.setSeenValues({{phone.index(), shownPhoneValue_}});
        phone.setAsString(phoneToSave());  // outside an edit or insertion this refuses
    }
    table.post();
    if (writePhone)
        notePhoneShown(phone.value());  // the box shows the saved row's phone
    // Not reached when the post throws, so after btnEditClick() the exit button stays disabled
    // until a post succeeds or the edit is cancelled.
    BitBtn1->setEnabled(true);
}

void TformClients::btnCancelClick()
{
    clients().cancel();
    BitBtn1->setEnabled(true);
}

void TformClients::btnDeleteClick()
{
    clients().deleteRecord();
}

// The table is then not in the Edit state, so btnPostClick() writes a phone even if the box was
// not touched: the one last shown.
void TformClients::btnInsertClick()
{
    clients().insert();
}
