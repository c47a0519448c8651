/*
 * Holds the two tables that benchmark results are judged by: user actions with their limits, and
 * points where memory is read. Each list is a function-local static, built on the first call and
 * handed out by const reference, and its order is the order of the printed rows. The ids tie a row
 * to the scenario's measurements, so they must match its output to the letter; an action that no
 * run reported gets a dash for its time.
 */
#pragma once

#include <vector>

namespace bench::windows {

// The actions the window benchmarks time, in the order the table shows them, with the
// time each must stay within.
struct Action {
    const char* id;     // as the scenario reports it
    const char* title;
    double target;      // seconds
    // 0 means that the target above holds at every size. The stock list has 0.3 and 3.0, so 32,767
    // medicines are held to 0.3 s and 1,000,000 to 3 s.
    double targetAtMillion = 0;  // seconds at 1,000,000 medicines, when it differs
    // Entries are initialised by position, so one that sets this must also fill the field before
    // it, hence the 0 ahead of each 15.
    int maxRoundTrips = 5;       // on a server: round trips waited for (a window's opening 15)
    // When false, the time is neither shown nor compared, so the entry's target of 0 has no
    // effect.
    bool timed = true;           // false: only its round trips count

    // The limit steps at 1,000,000 instead of growing with the size: 999,999 medicines still get
    // the ordinary target.
    double targetFor(int medicines) const
    {
        return medicines >= 1000000 && targetAtMillion > 0 ? targetAtMillion : target;
    }
};

inline const std::vector<Action>& actions()
{
    // Fields left out at the end of an entry keep their defaults: 5 round trips, timed.
    static const std::vector<Action> list = {
        {"editor-first", "editor, first opening", 0.25, 0, 15},
        {"editor-first-after-shown", "editor, first opening: round trips after it was shown (0.2 s of the event loop)",
         0, 0, 0, false},
        {"editor-repaint-DBGrid2", "editor: categories grid painted afresh in a new user action", 0.1, 0, 3},
        {"editor-later", "editor, later opening (alias picked again)", 0.25, 0, 15},
        {"editor-later-prompted", "editor, later opening (password typed into the prompt)", 0.25, 0, 15},
        {"editor-after-linking", "editor, opening after the linking window", 0.25, 0, 15},
        {"linking-first", "linking window, first opening", 0.25, 0, 15},
        {"linking-later", "linking window, later opening", 0.25, 0, 15},
        {"stock-list", "«Показать остатки лекарств на складе»", 0.3, 3.0},
        {"stock-quantity-search", "«Лекарство с остатком =» (the row halfway)", 0.1},
        {"medicine-delete", "delete a medicine with its stock row", 0.1},
        {"medicine-insert", "insert a medicine with its stock row", 0.1},
        {"pick-alias", "pick the alias", 0.1},
        {"pick-alias-again", "pick the alias again", 0.1},
        {"editor-category-next", "editor: next category (medicines follow)", 0.1},
        {"editor-category-last", "editor: last category (medicines follow)", 0.1},
        {"editor-medicine-next", "editor: next medicine", 0.1},
        {"editor-go-to-medicine", "editor: «Перейти к Lek_Id=»", 0.1},
        {"editor-copy-to-boxes", "editor: copy the medicine into the boxes", 0.1},
        {"editor-close", "editor: close", 0.1},
        {"filter-on", "linking: price filter on (Цена < 1)", 0.1},
        {"filter-keystroke", "linking: price filter keystroke (Цена < 10)", 0.1},
        {"filter-keystroke-more", "linking: price filter keystroke (Цена < 100)", 0.1},
        {"filter-off", "linking: price filter off", 0.1},
        {"linking-index-kat", "linking: medicines by index kat", 0.1},
        {"linking-index-primary", "linking: medicines by the primary key", 0.1},
        {"linking-link", "linking: link the medicines to the categories", 0.1},
        {"linking-category-next", "linking: next category (medicines follow)", 0.1},
        {"linking-unlink", "linking: drop the link", 0.1},
        {"linking-close", "linking: close", 0.1},
        {"index-kat-drop", "linking: «Удалить индекс kat» (closes the window)", 0.1},
        {"index-kat-create", "linking: «Создать индекс kat» (closes the window)", 0.1},
        {"clients-open", "clients window, opening", 0.1, 0, 15},
        {"clients-next", "clients: next client", 0.1},
        {"clients-last", "clients: last client", 0.1},
        {"clients-close", "clients: close", 0.1},
    };
    return list;
}

// Where the scenario reads the program's memory; `minus` names a point to subtract.
struct MemoryPoint {
    const char* id;
    const char* title;
    // Null prints the reading as it is.
    const char* minus = nullptr;
    // In units of 1,048,576 bytes, checked after the subtraction; 0 means no limit.
    double maxMegabytesAtMillion = 0;
};

inline const std::vector<MemoryPoint>& memoryPoints()
{
    // memory-before-stock-list gets no row of its own; it is named only as the point to subtract.
    static const std::vector<MemoryPoint> list = {
        {"memory-main", "the main window, alias picked"},
        {"memory-editor", "the editor (first showing, closed)"},
        {"memory-editor-later", "the editor (later showing, closed)"},
        {"memory-linking", "the linking window (closed)"},
        {"memory-clients", "the clients window (closed)"},
        {"memory-stock-list", "the stock list shown (growth)", "memory-before-stock-list", 100},
    };
    return list;
}

}  // namespace bench::windows
