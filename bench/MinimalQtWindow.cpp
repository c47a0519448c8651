#include "ShownReport.h"

#include <QApplication>
#include <QMainWindow>
#include <QTableView>

// The yardstick for start-up: a minimal Qt program of our own showing a main window with a table view.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QTableView);
    window.resize(640, 480);
    window.show();
    bench::reportWhenShown(window);
    return app.exec();
}
