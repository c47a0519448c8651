#pragma once

namespace engine {
class Table;
}

namespace controls {

// Ends the table's pending edit or insertion (saved if a field was changed, else abandoned)
// and returns where the row that stood at `position` among the visible rows stands then.
// Saving may move the edited row, take it out of the visible rows or add the new row, so a
// grid moving to a clicked row finds that row and not its old position.
int endPendingEdit(engine::Table& table, int position);

}  // namespace controls
