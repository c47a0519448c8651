#pragma once

#include <QDialog>

// The clients window: one client at a time over the clients table.
class TformClients : public QDialog {
    Q_OBJECT
public:
    explicit TformClients(QWidget* parent = nullptr);
};

extern TformClients* formClients;
