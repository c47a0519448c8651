/*
 * Turns clicks into table calls. A click reaches press() inside Application::run, which first
 * settles a cell editor in the focused grid, then lets act() call the table, and after Insert or
 * Edit moves the focus to a grid. Separately, each change reported by the DataLink recomputes
 * which buttons are enabled. The looks, the buttons and the enabled flags are all indexed by the
 * Button enum, so their orders must agree.
 */
#include "DBNavigator.h"

#include "Application.h"
#include "ConfirmedDelete.h"
#include "DBGrid.h"
#include "engine/dataset/Table.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace controls {

namespace {

struct Look {
    const char* objectName;
    const char* glyph;
};

// The constructor casts the index of an entry to Button, so a glyph out of order would sit on a
// button that does something else.
constexpr Look kLooks[DBNavigator::ButtonCount] = {
    {"btnFirst", "|◀"}, {"btnPrior", "◀"},   {"btnNext", "▶"}, {"btnLast", "▶|"},   {"btnInsert", "+"},
    {"btnDelete", "−"}, {"btnEdit", "▲"},    {"btnPost", "✔"}, {"btnCancel", "✘"}, {"btnRefresh", "↻"},
};

}  // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kLooks[i].objectName));
        b->setText(QString::fromUtf8(kLooks[i].glyph));
        // press() finds the grid through the focus widget, which works because a click leaves the
        // focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        layout->addWidget(b);
        buttons_[i] = b;
        const auto which = static_cast<Button>(i);
        Application::onClicked(b, [this, which] { press(which); });
    }
    connect(&link_, &DataLink::changed, this, &DBNavigator::updateButtons);
    updateButtons();
}

void DBNavigator::setHints(const QStringList& hints)
{
    // A list that is too short gives the remaining buttons an empty hint; extra entries are
    // ignored.
    for (int i = 0; i < ButtonCount; ++i)
        buttons_[i]->setToolTip(hints.value(i));
}

QStringList DBNavigator::hints() const
{
    QStringList hints;
    for (const QToolButton* b : buttons_)
        hints << b->toolTip();
    return hints;
}

void DBNavigator::updateButtons()
{
    const engine::Table* t = link_.table();
    // active implies a table, so every use of t below stands behind it. During an insert, for
    // example, Post and Cancel are on, Insert, Delete, Edit and Refresh are off, and the moves
    // still depend on bof and eof.
    const bool active = link_.isActive();
    const bool browsing = active && t->state() == engine::DataSetState::Browse;
    const bool editing = active && !browsing;
    const bool up = active && !t->bof();
    const bool down = active && !t->eof();
    const bool enabled[ButtonCount] = {
        up, up, down, down,
        browsing,                     // insert
        browsing && !t->isEmpty(),    // delete
        browsing,                     // edit (on an empty table it begins a new row)
        editing, editing,             // post, cancel
        browsing,                     // refresh
    };
    for (int i = 0; i < ButtonCount; ++i)
        buttons_[i]->setEnabled(enabled[i]);
}

void DBNavigator::press(Button which)
{
    engine::Table* t = link_.table();
    if (!t)
        return;
    if (DBGrid* grid = focusedGrid()) {
        // Cancel must not hand the text in: a refused text would stop the press here and the edit
        // could not be abandoned.
        if (which == Cancel)
            grid->dropEditor();
        else if (!grid->handInEditor())
            return;  // the field refused the cell's text; the row stays as it is
    }
    // An exception from the table leaves through here to Application::run, so the focus stays put
    // when Insert or Edit fails.
    act(*t, which);
    if (which == Insert || which == Edit)
        focusGrid();
}

void DBNavigator::act(engine::Table& t, Button which)
{
    switch (which) {
    case First: t.first(); break;
    case Prior: t.prior(); break;
    case Next: t.next(); break;
    case Last: t.last(); break;
    case Insert: t.insert(); break;
    case Delete: deleteAfterQuestion(t); break;
    case Edit: t.edit(); break;
    case Post: t.post(); break;
    case Cancel: t.cancel(); break;
    case Refresh: t.refresh(); break;
    }
}

DBGrid* DBNavigator::focusedGrid() const
{
    // The focus may be in a cell editor, which is a descendant of the grid, so the search climbs
    // the parents. It ends at the nearest grid, even if that one shows another source.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* grid = qobject_cast<DBGrid*>(w))
            return grid->dataSource() == dataSource() ? grid : nullptr;
    }
    return nullptr;
}

// A grid that already has the focus keeps it. Otherwise the first visible, editable grid of the
// window on the same source takes it; with none, the focus does not move.
void DBNavigator::focusGrid()
{
    DBGrid* grid = focusedGrid();
    if (!grid) {
        for (DBGrid* candidate : window()->findChildren<DBGrid*>()) {
            if (candidate->dataSource() == dataSource() && candidate->isVisible() && !candidate->isReadOnly()) {
                grid = candidate;
                break;
            }
        }
    }
    if (grid)
        grid->setFocus(Qt::OtherFocusReason);
}

}  // namespace controls
