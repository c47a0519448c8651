/*
 * Builds a fixed-size window over two linked tables and turns its buttons into changes of index,
 * master link and filter on them. The constructor lays out three areas and then connects the
 * handlers; showing the window opens the tables, and closing it closes them and the session. The
 * tables and data sources belong to DataModule2, which must exist before the window is
 * constructed, because the grids take the addresses of its sources. The handlers keep no state of
 * their own: they act on those shared tables, and the grids and navigators show the outcome
 * through the sources.
 */
#include "linking/Unit5.h"

#include "controls/Application.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "controls/DBText.h"
#include "controls/Dialogs.h"
#include "controls/LockReason.h"
#include "controls/PixelFont.h"
#include "controls/StandardIcon.h"
#include "data/Unit2.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFormKategorLekSklad* FormKategorLekSklad = nullptr;

namespace {

// Only creation uses this name. Removal and activation go by the field below, so they do not
// depend on what the index is called.
const QString kKat = QStringLiteral("kat");
const QString kIdKategor = QStringLiteral("Id_kategor");

// Leaves a source's controls blank for a scope, then lets them show its table again.
class ControlsPaused {
public:
    explicit ControlsPaused(engine::DataSource& source) : source_(source) { source_.setEnabled(false); }
    // Runs on an exception too, so a failed change cannot leave the controls blank. It enables the
    // source whatever its state was before the pause.
    ~ControlsPaused() { source_.setEnabled(true); }
    ControlsPaused(const ControlsPaused&) = delete;
    ControlsPaused& operator=(const ControlsPaused&) = delete;

private:
    engine::DataSource& source_;
};

const char* const kDemonstration[] = {
    "Демонстрация:",
    "1. Если в списке индексов нет kat, то ",
    "   создайте его. (Затем снова откройте",
    "   эту форму)",
    "2. Активируйте индекс kat.",
    "3. Свяжите таблицы.",
    "4. Выбирая категорию в верхней таблице,",
    "    Вы видите список лекарств - в нижней.",
    "----------------------------------------",
    "- При создании/удалениии индекса",
    "форму открывать заново. ",
    "",
    "- Если таблица локализована,",
    "попробуйте перезапустить приложение,",
    "если не помогает - перезапустить ",
    "компьютер.",
};

// The order matters: the texts go to the navigator as one list, with no button names beside them.
const char* const kNavigatorHints[] = {
    "Первая", "Предыдущая", "Следующая", "Последняя", "Вставить запись",
    "Удалить запись", "Править запись", "Сохранить исправленное", "Отменить исправления",
    "Обновить данные (из БД)",
};

// The parent owns the button, so nobody deletes it by hand. The caption is decoded as UTF-8
// because it holds Cyrillic; the object name must stay within Latin-1.
QPushButton* button(const char* name, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QPlainTextEdit* memo(const char* name, QWidget* parent)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    // The bar is shown even for short text, so the room left for the text does not change with its
    // length; the fixed width of Memo2 counts on that.
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setTabChangesFocus(true);  // Tab moves on to the buttons
    return m;
}

}  // namespace

TFormKategorLekSklad::TFormKategorLekSklad(QWidget* parent) : controls::WorkingWindow(parent)
{
    setObjectName(QStringLiteral("FormKategorLekSklad"));
    setWindowTitle(QStringLiteral("   Лекарства  (по категориям)"));
    // Set before the areas are built: buildCategoryArea() takes its font family from the window,
    // and Memo1 gets its height from the font it inherits.
    setFont(controls::pixelFont(QStringLiteral("MS Sans Serif"), 11));

    auto* top = new QHBoxLayout;
    top->addWidget(buildCategoryArea(), 1);
    Memo2 = memo("Memo2", this);
    Memo2->setFont(controls::pixelFont(QStringLiteral("Courier New"), 16));
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (const char* line : kDemonstration)
        lines << QString::fromUtf8(line);
    Memo2->setPlainText(lines.join(QLatin1Char('\n')));
    Memo2->setFixedWidth(428);  // its longest line, at 16 pixels, with the scroll bar
    top->addWidget(Memo2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(buildMedicineArea(), 1);
    bottom->addWidget(buildIndexColumn());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    // Equal stretch factors share the spare height evenly between the categories and the
    // medicines.
    root->addLayout(top, 1);
    root->addLayout(bottom, 1);

    setFixedSize(805, 546);
    setDefaultButton(BitBtn1);
    // Comes last, when all the widgets exist. The starting text of edFiltr is already in place by
    // then, so it does not set off the filter handler.
    connectHandlers();
}

QWidget* TFormKategorLekSklad::buildCategoryArea()
{
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // A nested layout without spacing keeps the navigator right under its grid, while the outer
    // layout still puts 4 pixels between the groups.
    auto* grid = new QVBoxLayout;
    grid->setSpacing(0);
    DBGrid1 = new controls::DBGrid(area);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(&DataModule2->dsKategor);
    grid->addWidget(DBGrid1, 1);
    DBNavigator1 = new controls::DBNavigator(area);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(&DataModule2->dsKategor);
    QStringList hints;
    for (const char* hint : kNavigatorHints)
        hints << QString::fromUtf8(hint);
    DBNavigator1->setHints(hints);
    grid->addWidget(DBNavigator1);
    layout->addLayout(grid, 1);

    auto* order = new QHBoxLayout;
    btnAlfavit = button("btnAlfavit", "Порядок - по алфавиту", area);
    btnKategor = button("btnKategor", "Порядок - по категор.", area);
    order->addWidget(btnAlfavit);
    order->addWidget(btnKategor);
    layout->addLayout(order);

    DBText1 = new controls::DBText(area);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    // The same source as the grid and navigator above, so the three work on one current category.
    DBText1->setDataSource(&DataModule2->dsKategor);
    DBText1->setDataField(QStringLiteral("Kategor"));
    DBText1->setFont(controls::pixelFont(font().family(), 16, true));
    QPalette navy = DBText1->palette();
    navy.setColor(QPalette::WindowText, Qt::darkBlue);
    DBText1->setPalette(navy);
    // A long name is cut, never widens the column.
    DBText1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Measured after setFont(), since the height has to fit the larger font; measured earlier, it
    // would fit the inherited one.
    DBText1->setFixedHeight(DBText1->fontMetrics().height() + 2);
    layout->addWidget(DBText1);
    return area;
}

// Mirrors the grid and navigator of the category area. The navigator gets no hints here;
// FormShow() copies them from the first one.
QWidget* TFormKategorLekSklad::buildMedicineArea()
{
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    DBGrid2 = new controls::DBGrid(area);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setDataSource(&DataModule2->dsLekar);
    layout->addWidget(DBGrid2, 1);
    DBNavigator2 = new controls::DBNavigator(area);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    DBNavigator2->setDataSource(&DataModule2->dsLekar);
    layout->addWidget(DBNavigator2);
    return area;
}

// The index list and the demonstration's buttons, in the order the instructions take them.
QWidget* TFormKategorLekSklad::buildIndexColumn()
{
    auto* column = new QWidget(this);
    column->setFixedWidth(230);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    auto* heading = new QHBoxLayout;
    Label2 = new QLabel(QStringLiteral("Список индексов"), column);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1 = new QLabel(QStringLiteral("Всего индексов"), column);
    Label1->setObjectName(QStringLiteral("Label1"));
    heading->addWidget(Label2);
    heading->addStretch();
    heading->addWidget(Label1);
    layout->addLayout(heading);
    Memo1 = memo("Memo1", column);
    // Room for three lines and 10 pixels for the frame and margins: with a line spacing of 13 that
    // is 3 * 13 + 10 = 49. A longer list scrolls.
    Memo1->setFixedHeight(3 * Memo1->fontMetrics().lineSpacing() + 10);
    layout->addWidget(Memo1);

    btnCreateKat = button("btnCreateKat", "Создать индекс kat", column);
    btnDeleteKat = button("btnDeleteKat", "Удалить индекс kat", column);
    btnActIndex = button("btnActIndex", "Активировать индекс kat", column);
    btnDeactIndex = button("btnDeactIndex", "Дезактивировать индекс kat", column);
    btnSvaz = button("btnSvaz", "Связать таблицы по Id_kategor", column);
    btnDelSvaz = button("btnDelSvaz", "Убрать связь по Id_kategor", column);
    for (QPushButton* b : {btnCreateKat, btnDeleteKat, btnActIndex, btnDeactIndex, btnSvaz, btnDelSvaz})
        layout->addWidget(b);

    auto* filter = new QHBoxLayout;
    // The caption and the edit box beside it read as one condition, which cbFiltrClick() puts
    // together; at the start it is "Cena < 1".
    cbFiltr = new QCheckBox(QStringLiteral("Фильтр: Цена < "), column);
    cbFiltr->setObjectName(QStringLiteral("cbFiltr"));
    edFiltr = new QLineEdit(QStringLiteral("1"), column);
    edFiltr->setObjectName(QStringLiteral("edFiltr"));
    filter->addWidget(cbFiltr);
    filter->addWidget(edFiltr, 1);
    layout->addLayout(filter);
    layout->addStretch();

    BitBtn1 = button("BitBtn1", "OK", column);
    BitBtn1->setIcon(controls::standardIcon(QStyle::SP_DialogOkButton));
    layout->addWidget(BitBtn1, 0, Qt::AlignRight);
    return column;
}

void TFormKategorLekSklad::connectHandlers()
{
    using controls::Application;
    Application::onClicked(btnCreateKat, [this] { btnCreateKatClick(); });
    Application::onClicked(btnDeleteKat, [this] { btnDeleteKatClick(); });
    Application::onClicked(btnSvaz, [this] { btnSvazClick(); });
    Application::onClicked(btnActIndex, [this] { btnActIndexClick(); });
    Application::onClicked(btnDeactIndex, [this] { btnDeactIndexClick(); });
    Application::onClicked(btnDelSvaz, [this] { btnDelSvazClick(); });
    Application::onClicked(btnAlfavit, [this] { btnAlfavitClick(); });
    Application::onClicked(btnKategor, [this] { btnKategorClick(); });
    Application::onClicked(BitBtn1, [this] { accept(); });
    // Both follow the check box's and the box's every change, by the user or by the program.
    connect(cbFiltr, &QCheckBox::toggled, this, [this] { Application::instance().run([this] { cbFiltrClick(); }); });
    connect(edFiltr, &QLineEdit::textChanged, this,
            [this] { Application::instance().run([this] { edFiltrChange(); }); });
}

void TFormKategorLekSklad::FormShow()
{
    TDataModule2& dm = *DataModule2;
    // Done on showing, when both navigators have long been built, so the hint texts are kept in
    // one place.
    DBNavigator2->setHints(DBNavigator1->hints());
    try {
        // The categories open first, because they are the master when the tables are linked. The
        // index list comes last, as it describes the opened medicines table.
        dm.tabKategor.open();
        dm.tabLekar.open();
        btnListClick();
    } catch (const std::exception&) {
        controls::Application::instance().dialogs().showMessage(
            controls::withLockReason(QStringLiteral("Ошибка при открытии таблиц...")));
        // The failure may have come before the medicines table opened, or after it, while listing,
        // hence the test. The exception ends here, so the window stays up.
        if (dm.tabLekar.isActive())
            dm.tabLekar.close();
        // Exclusive use is dropped so that the next showing does not ask for it again.
        dm.tabLekar.setExclusive(false);
        dm.ses1.close();
    }
}

void TFormKategorLekSklad::FormClose()
{
    // Both tables are closed before the session they work through. The link, index and filter
    // chosen with the buttons are not reset here.
    TDataModule2& dm = *DataModule2;
    dm.tabKategor.close();
    dm.tabLekar.close();
    dm.ses1.close();
}

void TFormKategorLekSklad::btnListClick()
{
    // A reference is enough, since nothing below sets an index name; btnActIndexClick() does, and
    // so takes a copy.
    const engine::IndexDefList& indexes = DataModule2->tabLekar.indexDefs();
    Memo1->clear();
    // The number leaves one entry out while the list below shows them all: three definitions give
    // "Индексов= 2" and three lines.
    Label1->setText(QStringLiteral("Индексов= ") + QString::number(indexes.size() - 1));
    for (const engine::IndexDef& index : indexes)
        Memo1->appendPlainText(QStringLiteral("Индекс ") + index.name);
}

// Creating and removing the index close the window: the index list is read on showing.
// A change that failed (its message shown) leaves the window open as it was.
// The medicines' controls sit out the change: they would read the whole row list at each of
// its reopenings of the table, which the closing window never shows.
void TFormKategorLekSklad::btnCreateKatClick()
{
    // Declared outside the block so that the result outlives the pause: the source is enabled
    // again before accept() starts closing the window.
    bool changed = false;
    {
        const ControlsPaused paused(DataModule2->dsLekar);
        changed = DataModule2->EnsureIndex(DataModule2->tabLekar, kKat, kIdKategor);
    }
    if (changed)
        accept();
}

void TFormKategorLekSklad::btnDeleteKatClick()
{
    bool changed = false;
    {
        const ControlsPaused paused(DataModule2->dsLekar);
        // The index is named by its field alone, without kKat, in line with the search in
        // btnActIndexClick().
        changed = DataModule2->DropIndex(DataModule2->tabLekar, kIdKategor);
    }
    if (changed)
        accept();
}

void TFormKategorLekSklad::btnActIndexClick()
{
    engine::Table& medicines = DataModule2->tabLekar;
    const engine::IndexDefList indexes = medicines.indexDefs();  // setting a name re-reads the list
    for (const engine::IndexDef& index : indexes) {
        // The whole field list must match exactly: "Id_kategor" does, "Id_kategor;Cena" does not.
        // With several matches the last one stays active, and with none the current order is kept.
        if (index.fields == kIdKategor)
            medicines.setIndexName(index.name);
    }
}

void TFormKategorLekSklad::btnDeactIndexClick()
{
    DataModule2->tabLekar.setIndexName(QString());
}

void TFormKategorLekSklad::btnAlfavitClick()
{
    // This window does not create I_kategor; the categories table has to have it already.
    DataModule2->tabKategor.setIndexName(QStringLiteral("I_kategor"));
}

void TFormKategorLekSklad::btnKategorClick()
{
    DataModule2->tabKategor.setIndexName(QString());
}

void TFormKategorLekSklad::btnSvazClick()
{
    TDataModule2& dm = *DataModule2;
    // The table is closed while the link is set up, so that it reopens with the source and the
    // field both in place. The master is the source shown in the upper grid, so the category
    // chosen there decides which medicines are listed.
    dm.tabLekar.close();
    dm.tabLekar.setMasterSource(&dm.dsKategor);
    dm.tabLekar.setMasterFields(kIdKategor);
    dm.tabLekar.open();
}

void TFormKategorLekSklad::btnDelSvazClick()
{
    TDataModule2& dm = *DataModule2;
    dm.tabLekar.close();
    // The reverse of btnSvazClick(): the fields go before the source, so there are never master
    // fields without a source to read them from.
    dm.tabLekar.setMasterFields(QString());
    dm.tabLekar.setMasterSource(nullptr);
    dm.tabLekar.open();
}

void TFormKategorLekSklad::cbFiltrClick()
{
    engine::Table& medicines = DataModule2->tabLekar;
    if (cbFiltr->isChecked()) {
        // The expression is set before the filter is switched on, so an older one is not applied
        // first. Typing 50 gives "Cena < 50".
        medicines.setFilter(QStringLiteral("Cena < ") + edFiltr->text());
        medicines.setFiltered(true);
    } else {
        // Only the switch goes off; the expression stays and is built anew when the box is next
        // checked.
        medicines.setFiltered(false);
    }
}

void TFormKategorLekSklad::edFiltrChange()
{
    // With the box checked, each keystroke filters again: adding 2 to "1" goes from "Cena < 1" to
    // "Cena < 12". With it unchecked, the filter just stays off and the text waits for the next
    // check.
    cbFiltrClick();
}
