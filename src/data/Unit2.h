#pragma once

#include "engine/DataSource.h"
#include "engine/Database.h"
#include "engine/EngineConfig.h"
#include "engine/Session.h"
#include "engine/Table.h"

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
};

// The one instance, made at start-up before any window.
extern TDataModule2* DataModule2;
