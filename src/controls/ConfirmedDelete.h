#pragma once

namespace engine {
class Table;
}

namespace controls {

// Deletes the table's current row after the question "Удалить запись?" (titled with the
// application's title) is answered Yes. Grids and navigators ask it alike.
void deleteAfterQuestion(engine::Table& table);

}  // namespace controls
