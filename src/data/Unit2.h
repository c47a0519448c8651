#pragma once

#include "engine/dataset/DataSource.h"
#include "engine/dataset/Database.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"

#include <QObject>

// The data module: the program's one database connection, its session and the five shared
// tables with their data sources. Every window reaches the tables through `DataModule2`, so
// a table's position, active index, master link and filter are shared by all windows.
class TDataModule2 : public QObject {
    Q_OBJECT
public:
    // Loads the module: sets up every component, connects `Database1` to the alias "rariz5"
    // and activates the session; all tables stay closed. Throws engine::EngineError when the
    // alias cannot be opened.
    explicit TDataModule2(engine::EngineConfig config, QObject* parent = nullptr);
    ~TDataModule2() override;

    // Components, in the order the module declares them (the session comes first here only
    // because the others are made on it).
    engine::Session ses1;
    engine::Database Database1;
    engine::DataSource dsKategor;
    engine::Table tabKategor;
    engine::Table tabLekar;
    engine::DataSource dsLekar;
    engine::DataSource dsSklad;
    engine::Table tabSklad;
    engine::Table tabUsers;
    engine::DataSource dsUsers;
    engine::Table tabCountries;
    engine::DataSource dsCountries;

    // True until the first successful opening of each table in a run.
    bool FirstOpenLekar = false;
    bool FirstOpenKategor = false;

    void DataModuleCreate();

    // Index upkeep. An index is found by its field list ("Id_kategor"), compared exactly and
    // with case, in the table's index list as last read (the check never re-reads it). An
    // index change needs the table to this program alone: the table is reopened exclusively
    // around it. Each leaves the table open or closed as it found it. A failed change (another
    // program has the table open, or the index cannot be made or removed) shows its message,
    // puts the table back as it was (shared, its link, index and row) and returns false; the
    // session keeps its passwords and every other table stays as it was.
    bool IndexOnFieldsExists(engine::Table& table, const QString& fields);
    // Adds the descending index `name` on `fields` unless some index on `fields` exists.
    bool EnsureIndex(engine::Table& table, const QString& name, const QString& fields);
    // Removes the index "kat" when some index on `fields` exists; first drops the table's
    // master link and, when "kat" is its active index, selects the primary key.
    bool DropIndex(engine::Table& table, const QString& fields);

    // Table event handlers.
    void tabKategorAfterOpen();
    void tabKategorBeforeEdit();
    void tabKategorBeforePost();
    void tabKategorBeforeDelete();
    void tabLekarAfterOpen();
    void tabLekarAfterClose();

private:
    void setUpComponents();
    void wireEvents();
    // Whether any medicine names the category, whatever the medicines table's active index,
    // master link and filter (which hide rows from its own searches).
    bool categoryHasMedicines(int categoryId);

    // An unlinked, unfiltered view of the medicines for that check, opened only during it.
    engine::Table tabLekarRefs;
};

// The Id_kategor of the category row whose edit began last (0 before any).
extern int SavedKategorId;

// The one instance, made at start-up before any window.
extern TDataModule2* DataModule2;
