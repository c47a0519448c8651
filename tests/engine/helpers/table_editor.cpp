// A second running copy of the program for the concurrent-edit tests: a table component on
// its own session in a process of its own, driven by one command per input line
//   workstation LOGIN HOST          names itself so as a table's holder (before open)
//   password TEXT                   the tables' password, given to the sessions opened afterwards
//   open LOCATION FILE COMPONENT [exclusive]   the alias "rariz5" names LOCATION (a folder or
//                                   a server schema); opens the table FILE
//   locate FIELD NUMBER             replies "ok true" or "ok false"
//   insert | edit | post | cancel | delete | refresh | first | next | close
//   setint FIELD NUMBER | settext FIELD TEXT (the rest of the line)
//   get FIELD                       replies "ok TEXT"
//   increment FIELD TIMES           adds 1 to the field TIMES times, each saved or refused
//                                   (CheckedIncrements.h); replies "ok SAVED"
// Every command replies one line: "ok[ RESULT]" or "error MESSAGE". Ends with its input.
#include "../CheckedIncrements.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/LockHolder.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void reply(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main()
{
    std::unique_ptr<engine::Session> session;
    std::unique_ptr<engine::Table> table;
    QString password;
    std::string input;
    while (std::getline(std::cin, input)) {
        const QString line = QString::fromUtf8(input.c_str());
        const QString command = line.section(u' ', 0, 0);
        const QString first = line.section(u' ', 1, 1);
        const QString rest = line.section(u' ', 2);
        try {
            if (command == u"workstation") {
                engine::standInForWorkstation({first, rest});
                reply(QStringLiteral("ok"));
            } else if (command == u"password") {
                password = first;
                reply(QStringLiteral("ok"));
            } else if (command == u"open") {
                engine::EngineConfig config;
                config.addAlias(QStringLiteral("rariz5"), first);
                table.reset();
                session = std::make_unique<engine::Session>(config, engine::locateStore);
                session->addPassword(password);
                table = std::make_unique<engine::Table>(*session);
                table->setName(line.section(u' ', 3, 3));
                table->setDatabaseName(QStringLiteral("rariz5"));
                table->setTableName(line.section(u' ', 2, 2));
                table->setExclusive(line.section(u' ', 4, 4) == u"exclusive");
                table->open();
                reply(QStringLiteral("ok"));
            } else if (!table) {
                reply(QStringLiteral("error nothing open"));
            } else if (command == u"locate") {
                reply(table->locate(first, rest.toInt()) ? QStringLiteral("ok true") : QStringLiteral("ok false"));
            } else if (command == u"insert") {
                table->insert();
                reply(QStringLiteral("ok"));
            } else if (command == u"edit") {
                table->edit();
                reply(QStringLiteral("ok"));
            } else if (command == u"post") {
                table->post();
                reply(QStringLiteral("ok"));
            } else if (command == u"cancel") {
                table->cancel();
                reply(QStringLiteral("ok"));
            } else if (command == u"delete") {
                table->deleteRecord();
                reply(QStringLiteral("ok"));
            } else if (command == u"refresh") {
                table->refresh();
                reply(QStringLiteral("ok"));
            } else if (command == u"first") {
                table->first();
                reply(QStringLiteral("ok"));
            } else if (command == u"next") {
                table->next();
                reply(QStringLiteral("ok"));
            } else if (command == u"close") {
                table->close();
                reply(QStringLiteral("ok"));
            } else if (command == u"setint") {
                table->fieldByName(first).setAsInteger(rest.toInt());
                reply(QStringLiteral("ok"));
            } else if (command == u"settext") {
                table->fieldByName(first).setAsString(rest);
                reply(QStringLiteral("ok"));
            } else if (command == u"increment") {
                reply(QStringLiteral("ok %1").arg(enginetest::incrementTimes(*table, first, rest.toInt())));
            } else if (command == u"get") {
                reply(QStringLiteral("ok ") + table->fieldByName(first).asString());
            } else {
                reply(QStringLiteral("error unknown command"));
            }
        } catch (const engine::EngineError& error) {
            reply(QStringLiteral("error ") + error.message());
        } catch (const std::exception& error) {
            reply(QStringLiteral("error ") + QString::fromUtf8(error.what()));
        }
    }
    table.reset();
    session.reset();
    return 0;
}
