#include "clients/Unit4.h"

TformClients* formClients = nullptr;

TformClients::TformClients(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formClients"));
    setWindowTitle(QStringLiteral("  Клиенты"));
    setFixedSize(391, 580);
}
