/*
 * Builds the editor window for medicines and categories, and runs its opening, closing, copying
 * and record moves. The constructor lays out three areas and then connects the buttons, so every
 * button exists before its handler is attached. Medicines and categories live in the shared tables
 * of DataModule2, which must exist before the window does; only the category copy table and its
 * data source belong to the window. A medicine travels from the current row through
 * currentMedicineTexts into the edit boxes, while copied_ remembers the row it came from for the
 * later check on writing. Moving the cursor changes the bound boxes but not the edit boxes.
 */
#include "editor/Unit7.h"

#include "controls/Application.h"
#include "controls/BoxText.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "controls/Dialogs.h"
#include "controls/LockReason.h"
#include "controls/PixelFont.h"
#include "controls/StandardIcon.h"
#include "controls/StatusMessage.h"
#include "data/Unit2.h"
#include "text/DecimalSeparator.h"
#include "text/NumberFormat.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>
#include <vector>

TForm7* Form7 = nullptr;

namespace {

// Stands in all six edit boxes at first. It is not a number, so the id, category and price checks
// refuse to write anything until the boxes are filled.
const QString kEditPrompt = QStringLiteral("   Окно редактирования");
const QString kCanEdit = QStringLiteral("  Можно редактировать данные в окнах");

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The starting text goes in through setBoxText, the same way as the later fills in ZapolnEdits and
// ClearEdits.
QLineEdit* editBox(const QString& name, const QString& text, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    controls::setBoxText(*e, text);
    return e;
}

}  // namespace

// The copy table joins the session of DataModule2, so that object has to outlive this window. The
// table, its data source and the window's font and palette are set before the areas are built.
TForm7::TForm7(QWidget* parent) : controls::WorkingWindow(parent), tabKategor2(DataModule2->ses1)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("   Редактируем список лекарств и категорий"));
    // Child widgets inherit this font unless they set their own, as the edit boxes, Memo1 and
    // BitBtnExit do.
    setFont(controls::pixelFont(QStringLiteral("MS Sans Serif"), 11));
    // Navy text on enabled controls; disabled ones keep the style's colours, so they look disabled.
    QPalette navy = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            navy.setColor(group, role, Qt::darkBlue);
    setPalette(navy);

    tabKategor2.setName(QStringLiteral("tabKategor2"));
    // Only names the file, without opening or creating it, so DBGrid1 stays empty until
    // btnShowKategor2Click opens the table.
    pointKategor2AtItsFile();
    dsKategor2.setObjectName(QStringLiteral("dsKategor2"));
    dsKategor2.setDataSet(&tabKategor2);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(buildMedicineArea());
    // The stretch gives the spare height to the categories; the medicine area keeps the height its
    // rows need.
    left->addWidget(buildCategoryArea(), 1);
    // Stretch 5 against 3 shares the width: about five eighths for the left column and three
    // eighths for the right, as far as the widgets' own size limits allow.
    columns->addLayout(left, 5);
    columns->addWidget(buildRightColumn(), 3);

    stBar = new QStatusBar(this);
    stBar->setObjectName(QStringLiteral("stBar"));
    stBar->setSizeGripEnabled(false);
    controls::reserveStatusHeight(*stBar);

    auto* root = new QVBoxLayout(this);
    // No bottom margin, so that the status bar sits on the window's lower edge.
    root->setContentsMargins(6, 6, 6, 0);
    root->addLayout(columns, 1);
    root->addWidget(stBar);

    // With a fixed size the stretch factors share out the space once; the user cannot resize the
    // window.
    setFixedSize(806, 652);
    connectHandlers();
}

TForm7::~TForm7() = default;

// Each medicine field gets one row: a caption, a free edit box and a bound box with the stored
// value. Typing in the edit box touches no record; the value reaches the table only through
// btnPostClick or btnInsertClick.
QWidget* TForm7::buildMedicineArea()
{
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading(QStringLiteral("Редактирование таблицы ЛЕКАРСТВ"), area));

    auto* rows = new QGridLayout;
    const QFont editFont = controls::pixelFont(QStringLiteral("MS Sans Serif"), 16);
    // Holds the addresses of the window's pointer members, so that the loop can create both
    // widgets of a row and store them where the handlers look for them.
    struct Row {
        const char* caption;
        QLineEdit** edit;
        const char* editName;
        controls::DBEdit** bound;
        const char* boundName;
        const char* field;
    };
    // The order is the order on screen. A further field needs more than a line here:
    // MedicineBoxes, currentMedicineTexts, ZapolnEdits, ClearEdits and the code that writes the
    // record each name the fields themselves.
    const Row table[] = {
        {"Lek_id", &edLek_id, "edLek_id", &dbeLek_id, "dbeLek_id", "Lek_id"},
        {"Название1", &edNazv1, "edNazv1", &dbeNazvanie1, "dbeNazvanie1", "Nazvan1"},
        {"Название2", &edNazv2, "edNazv2", &dbeNazvanie2, "dbeNazvanie2", "Nazvan2"},
        {"Название3", &edNazv3, "edNazv3", &dbeNazvanie3, "dbeNazvanie3", "Nazvan3"},
        {"Категория (Id)", &edIdKategor, "edIdKategor", &dbeId_kategor, "dbeId_kategor", "Id_kategor"},
        {"Цена", &edCena, "edCena", &dbeCena, "dbeCena", "Cena"},
    };
    int r = 0;
    for (const Row& row : table) {
        // The captions hold Cyrillic letters and need UTF-8; the object and field names are plain
        // ASCII, for which Latin-1 is enough.
        rows->addWidget(new QLabel(QString::fromUtf8(row.caption), area), r, 0);
        QLineEdit* edit = editBox(QString::fromLatin1(row.editName), kEditPrompt, area);
        edit->setFont(editFont);
        *row.edit = edit;
        rows->addWidget(edit, r, 1);
        auto* bound = new controls::DBEdit(area);
        bound->setObjectName(QString::fromLatin1(row.boundName));
        // Bound to the shared medicines source, so the box follows the cursor whichever button
        // moves it.
        bound->setDataSource(&DataModule2->dsLekar);
        bound->setDataField(QString::fromLatin1(row.field));
        // Display only: a change typed here would bypass the validation and the check for changes
        // made elsewhere.
        bound->setReadOnly(true);
        bound->setEnabled(false);
        *row.bound = bound;
        rows->addWidget(bound, r, 2);
        ++r;
    }
    layout->addLayout(rows);

    auto* moves = new QHBoxLayout;
    // Takes the member pointer by reference: the button made here is stored in the window, where
    // connectHandlers later finds it.
    const auto speedButton = [&](QToolButton*& b, const char* name, QStyle::StandardPixmap icon, const char* hint) {
        b = new QToolButton(area);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(controls::standardIcon(icon));
        b->setToolTip(QString::fromUtf8(hint));
        b->setAutoRaise(true);
        moves->addWidget(b);
    };
    speedButton(sbFirst, "sbFirst", QStyle::SP_MediaSkipBackward, "Первая запись");
    speedButton(sbPrior, "sbPrior", QStyle::SP_ArrowLeft, "Предыдущая запись");
    speedButton(sbNext, "sbNext", QStyle::SP_ArrowRight, "Следующая запись");
    speedButton(sbLast, "sbLast", QStyle::SP_MediaSkipForward, "Последняя запись");
    btnRefresh = button(QStringLiteral("btnRefresh"), QStringLiteral("Обновить из БД"), area);
    moves->addWidget(btnRefresh);
    moves->addStretch();
    layout->addLayout(moves);

    auto* actions = new QGridLayout;
    btnEdit = button(QStringLiteral("btnEdit"), QStringLiteral("Копировать запись в окна - для правки"), area);
    btnPost = button(QStringLiteral("btnPost"), QStringLiteral("Заменть текущую запись из окон"), area);
    btnDel = button(QStringLiteral("btnDel"), QStringLiteral("Удалить текущую запись"), area);
    btnClear = button(QStringLiteral("btnClear"), QStringLiteral("Очистить окна"), area);
    btnInsert = button(QStringLiteral("btnInsert"), QStringLiteral("Вставить запись из окон"), area);
    btnGoRecNo = button(QStringLiteral("btnGoRecNo"), QStringLiteral("Перейти к Lek_Id="), area);
    // The box starts with a whole number, so the jump can be pressed at once without failing to
    // read the text.
    edGORec = editBox(QStringLiteral("edGORec"), QStringLiteral("76"), area);
    edGORec->setMaximumWidth(70);
    actions->addWidget(btnEdit, 0, 0);
    actions->addWidget(btnClear, 0, 1);
    actions->addWidget(btnPost, 1, 0);
    actions->addWidget(btnInsert, 1, 1);
    actions->addWidget(btnDel, 2, 0);
    // The button and its box share one cell of the grid, the right one in the third row.
    auto* goRec = new QHBoxLayout;
    goRec->addWidget(btnGoRecNo);
    goRec->addWidget(edGORec);
    actions->addLayout(goRec, 2, 1);
    layout->addLayout(actions);
    return area;
}

// Categories are edited in place: the grid and the navigator work directly on the shared table,
// with no edit boxes or validation of this window in between.
QWidget* TForm7::buildCategoryArea()
{
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading(QStringLiteral("Редактирование таблицы КАТЕГОРИЙ"), area));

    auto* body = new QHBoxLayout;
    auto* gridColumn = new QVBoxLayout;
    DBGrid2 = new controls::DBGrid(area);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    // The grid and the navigator must have the same source, so that the navigator's buttons act on
    // the row marked in the grid.
    DBGrid2->setDataSource(&DataModule2->dsKategor);
    gridColumn->addWidget(DBGrid2, 1);
    DBNavigator2 = new controls::DBNavigator(area);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    DBNavigator2->setDataSource(&DataModule2->dsKategor);
    // Hints are matched to buttons by position, so their order has to be that of the navigator's
    // buttons.
    DBNavigator2->setHints({
        QStringLiteral("Первая запись"),
        QStringLiteral("Предыдущая запись"),
        QStringLiteral("Следующая запись"),
        QStringLiteral("Последняя запись"),
        QStringLiteral("Вставить запись"),
        QStringLiteral("Удалить запись"),
        QStringLiteral("Начать правку текушей записи"),
        QStringLiteral("Сохранить исправленную запись"),
        QStringLiteral("Отменить исправления"),
        QStringLiteral("Обновить данные (из БД)"),
    });
    gridColumn->addWidget(DBNavigator2);
    body->addLayout(gridColumn, 1);

    auto* bookmarkColumn = new QVBoxLayout;
    btnBookStart = button(QStringLiteral("btnBookStart"), QStringLiteral("Установить закладку"), area);
    btnGoBook = button(QStringLiteral("btnGoBook"), QStringLiteral("Перейти к закладке"), area);
    Image1 = new QLabel(area);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(105, 105);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    // Starts hidden, and FormShow and FormClose hide it again, so a picture left from one showing
    // does not appear in the next.
    Image1->hide();
    bookmarkColumn->addWidget(btnBookStart);
    bookmarkColumn->addWidget(btnGoBook);
    bookmarkColumn->addWidget(Image1, 0, Qt::AlignHCenter);
    bookmarkColumn->addStretch();
    body->addLayout(bookmarkColumn);
    layout->addLayout(body, 1);
    return area;
}

QWidget* TForm7::buildRightColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    btncreateKat2 = button(QStringLiteral("btncreateKat2"), QStringLiteral("Создать табл tabKateg2"), column);
    btnDelKategor2 = button(QStringLiteral("btnDelKategor2"), QStringLiteral("Удалить табл tabKateg2"), column);
    btnShowKategor2 = button(QStringLiteral("btnShowKategor2"), QStringLiteral("Показ/спрятать табл tabKateg2"), column);
    layout->addWidget(btncreateKat2);
    layout->addWidget(btnDelKategor2);
    layout->addWidget(btnShowKategor2);
    DBGrid1 = new controls::DBGrid(column);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // This source is the window's own. The grid has rows only while tabKategor2 is open, and
    // btnShowKategor2Click switches between the two states.
    DBGrid1->setDataSource(&dsKategor2);
    // The copy gets its rows from btncreateKat2Click; typing in the grid would make it differ from
    // the categories.
    DBGrid1->setReadOnly(true);
    layout->addWidget(DBGrid1, 1);

    btnShowOstat = button(QStringLiteral("btnShowOstat"), QStringLiteral("Показать остатки лекарств на складе"), column);
    layout->addWidget(btnShowOstat);
    auto* find = new QHBoxLayout;
    btnFind0 = button(QStringLiteral("btnFind0"), QStringLiteral("Лекарство с остатком ="), column);
    edFind = editBox(QStringLiteral("edFind"), QStringLiteral("76"), column);
    edFind->setMaximumWidth(70);
    find->addWidget(btnFind0);
    find->addWidget(edFind);
    layout->addLayout(find);

    // Shared output of three handlers: the stock list, the search by quantity and the copy table's
    // database parameters. Each clears it first, so only the latest result is shown.
    Memo1 = new controls::MemoBox(column);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(controls::pixelFont(QStringLiteral("Courier New"), 13));
    // A permanent scroll bar keeps the text width the same for short and long lists.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);  // Tab moves on to the buttons
    layout->addWidget(Memo1, 1);

    BitBtnExit = button(QStringLiteral("BitBtnExit"), QStringLiteral("ОК"), column);
    BitBtnExit->setFont(controls::pixelFont(QStringLiteral("Arial"), 27));
    BitBtnExit->setIcon(controls::standardIcon(QStyle::SP_DialogCloseButton));
    layout->addWidget(BitBtnExit, 0, Qt::AlignRight);
    return column;
}

// Runs once, after all the build methods: it reads the button pointers they set. The handlers
// capture the window itself, which is the parent of the buttons and so lives as long as they do.
void TForm7::connectHandlers()
{
    auto& app = controls::Application::instance();
    app.onClicked(btnEdit, [this] { btnEditClick(); });
    app.onClicked(btnClear, [this] { btnClearClick(); });
    app.onClicked(sbFirst, [this] { sbFirstClick(); });
    app.onClicked(sbPrior, [this] { sbPriorClick(); });
    app.onClicked(sbNext, [this] { sbNextClick(); });
    app.onClicked(sbLast, [this] { sbLastClick(); });
    app.onClicked(btnRefresh, [this] { btnRefreshClick(); });
    app.onClicked(btnPost, [this] { btnPostClick(); });
    app.onClicked(btnInsert, [this] { btnInsertClick(); });
    app.onClicked(btnDel, [this] { btnDelClick(); });
    app.onClicked(btnShowOstat, [this] { btnShowOstatClick(); });
    app.onClicked(btnFind0, [this] { btnFind0Click(); });
    app.onClicked(btnGoRecNo, [this] { btnGoRecNoClick(); });
    app.onClicked(btnBookStart, [this] { btnBookStartClick(); });
    app.onClicked(btnGoBook, [this] { btnGoBookClick(); });
    app.onClicked(btncreateKat2, [this] { btncreateKat2Click(); });
    app.onClicked(btnDelKategor2, [this] { btnDelKategor2Click(); });
    app.onClicked(btnShowKategor2, [this] { btnShowKategor2Click(); });
    app.onClicked(BitBtnExit, [this] { close(); });
}

// Opens only what is still closed, so tables already open keep their state apart from the
// medicines' index.
void TForm7::FormShow()
{
    TDataModule2& dm = *DataModule2;
    Image1->hide();
    try {
        if (!dm.tabLekar.isActive())
            dm.tabLekar.open();
        if (!dm.tabKategor.isActive())
            dm.tabKategor.open();
        // Inside the try on purpose of the same handling: a failure to switch the index is
        // reported and cleaned up like a failure to open.
        dm.tabLekar.setIndexName(QString());
    } catch (const std::exception&) {
        controls::Application::instance().dialogs().showMessage(
            controls::withLockReason(QStringLiteral("Ошибка при открытии таблиц...")));
        // The table is closed before its exclusive mode is cleared, and the session goes last,
        // once the medicines no longer use it.
        if (dm.tabLekar.isActive())
            dm.tabLekar.close();
        dm.tabLekar.setExclusive(false);
        dm.ses1.close();
    }
    // The returned lines are not needed here. What stays is the cursor position: with two or more
    // categories, the last row but one.
    Button2Click();
}

// The walk visits record numbers 1 to n - 1 and ends there. The lines are read in one pass
// over the visible rows (on a server one statement, not a read per block of rows), and the
// cursor makes the first and the last move only: every move in between is a master move that
// the medicines and the bound controls would follow, and leaves nothing behind. A row the
// pass leaves out (damaged, or gone meanwhile) is read where it stands, which raises its
// error, the default error report.
QStringList TForm7::Button2Click()
{
    engine::Table& categories = DataModule2->tabKategor;
    const int n = categories.recordCount();
    // With one row the range 1 to n - 1 is empty, and with none n - 1 would be negative and turn
    // into a huge size for the vector below.
    if (n < 2)
        return {};
    categories.setRecNo(1);
    const engine::Field id = categories.fieldByName(QStringLiteral("Id_kategor"));
    const engine::Field name = categories.fieldByName(QStringLiteral("Kategor"));
    // The id is padded to three characters so that the names line up: 7 gives "Id=   7 --> " and
    // 120 gives "Id= 120 --> ". Longer ids are not cut.
    const auto lineOf = [](const QVariant& idValue, const QVariant& nameValue) {
        return QStringLiteral("Id= %1 --> %2").arg(idValue.toInt(), 3).arg(nameValue.toString());
    };
    // One slot for each visited row. With n = 5 these are positions 0 to 3, record numbers 1 to 4.
    // A slot still empty after the pass marks a row that was left out.
    std::vector<std::optional<QString>> read(size_t(n - 1));
    categories.readVisibleRows({id.index(), name.index()}, [&](int position, const QVariantList& values) {
        // Positions count from 0, so this drops the last row, and also any beyond the count taken
        // at the start, which would fall outside the vector.
        if (position < n - 1)
            read[size_t(position)] = lineOf(values.at(0), values.at(1));
    });
    QStringList lines;
    for (int i = 0; i < n - 1; ++i) {
        if (read[size_t(i)])
            lines << *read[size_t(i)];
        else
            lines << lineOf(categories.valueAt(i, id.index()), categories.valueAt(i, name.index()));
    }
    // Record numbers count from 1, so for n = 5 the cursor ends on the fourth row.
    categories.setRecNo(n - 1);
    return lines;
}

// The tables close before the session they work through. The copy table is not closed by name
// here, only the two shared ones.
void TForm7::FormClose()
{
    TDataModule2& dm = *DataModule2;
    dm.tabLekar.close();
    dm.tabKategor.close();
    dm.ses1.close();
    // Done after closing, since changing the link of an open table makes it read its rows again.
    dm.tabLekar.setMasterFields(QString());
    Image1->hide();
}

// Gives the current row as the texts a user would type, both for filling the boxes and for the
// message about a change made elsewhere.
MedicineBoxes TForm7::currentMedicineTexts() const
{
    engine::Table& medicines = DataModule2->tabLekar;
    const auto field = [&](const char* name) { return medicines.fieldByName(QString::fromLatin1(name)); };
    const engine::Field price = field("Cena");
    // The order must follow the members of MedicineBoxes, which are all strings. A null price
    // stays an empty text, so it cannot be mistaken for a price of 0. The separator is the one
    // readValues reads with, so a copied price can be read back from its box.
    return {QString::number(field("Lek_id").asInteger()),
            field("Nazvan1").asString(),
            field("Nazvan2").asString(),
            field("Nazvan3").asString(),
            QString::number(field("Id_kategor").asInteger()),
            price.isNull() ? QString() : text::formatGeneral(price.asFloat(), text::decimalSeparator())};
}

void TForm7::ZapolnEdits()
{
    const MedicineBoxes texts = currentMedicineTexts();
    controls::setBoxText(*edLek_id, texts.lekId);
    controls::setBoxText(*edNazv1, texts.name1);
    controls::setBoxText(*edNazv2, texts.name2);
    controls::setBoxText(*edNazv3, texts.name3);
    controls::setBoxText(*edIdKategor, texts.kategorId);
    controls::setBoxText(*edCena, texts.price);
    // Remembered from the same row the texts were just read from; no cursor move may come in
    // between, or the copy would be tied to the wrong medicine.
    rememberCopy();
}

// Prompts that are not numbers go into the id, category and price boxes, so validation refuses
// them until the user replaces them. The names are left empty.
void TForm7::ClearEdits()
{
    controls::setBoxText(*edLek_id, QStringLiteral("Введи уникальное число"));
    controls::setBoxText(*edNazv1, QString());
    controls::setBoxText(*edNazv2, QString());
    controls::setBoxText(*edNazv3, QString());
    controls::setBoxText(*edIdKategor, QStringLiteral("Выбери Id_Kategor из табл КАТЕГОРИЙ"));
    controls::setBoxText(*edCena, QStringLiteral("много-много"));
    copied_.reset();  // the boxes no longer hold a copy of any medicine
}

// The beeps sound before the text changes. With a count of 0 the message appears silently, and
// btnPostClick adds its own beeps around the call.
void TForm7::showStatus(const QString& text, int beeps)
{
    controls::setStatusFont(*stBar);
    for (int i = 0; i < beeps; ++i)
        controls::Application::instance().dialogs().beep();
    controls::setStatusText(*stBar, text);
}

void TForm7::btnEditClick()
{
    showStatus(kCanEdit, 1);
    ZapolnEdits();
}

void TForm7::btnClearClick()
{
    ClearEdits();
    showStatus(kCanEdit, 1);
}

// These moves leave the edit boxes and the remembered copy alone. After a move the boxes still
// hold the earlier medicine, and btnPostClick refuses them because the ids differ.
void TForm7::sbFirstClick() { DataModule2->tabLekar.first(); }
void TForm7::sbPriorClick() { DataModule2->tabLekar.prior(); }
void TForm7::sbNextClick() { DataModule2->tabLekar.next(); }
void TForm7::sbLastClick() { DataModule2->tabLekar.last(); }
// Reads the rows again but keeps the remembered values. If the medicine was changed elsewhere,
// writing the old copy is still caught by post().
void TForm7::btnRefreshClick() { DataModule2->tabLekar.refresh(); }
