#include "PendingEditEnd.h"

#include "engine/dataset/Table.h"

namespace controls {

int endPendingEdit(engine::Table& table, int position)
{
    const engine::DataSetState state = table.state();
    if (state != engine::DataSetState::Edit && state != engine::DataSetState::Insert)
        return position;
    const bool inserting = state == engine::DataSetState::Insert;
    const bool saving = table.isModified();
    const int before = table.recordCount();
    const int edited = inserting ? -1 : table.currentPosition();
    table.checkBrowseMode();
    if (!saving)
        return position;  // abandoned: the visible rows are as they were

    const int after = table.recordCount();
    const int saved = table.currentPosition();
    if (!inserting && position > edited)
        --position;  // the edited row left its old place
    const bool savedRowVisible = inserting ? after == before + 1 : after == before;
    if (savedRowVisible && saved <= position)
        ++position;  // and stands before the row now
    return position;
}

}  // namespace controls
