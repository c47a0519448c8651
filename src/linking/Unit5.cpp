#include "linking/Unit5.h"

TFormKategorLekSklad* FormKategorLekSklad = nullptr;

TFormKategorLekSklad::TFormKategorLekSklad(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormKategorLekSklad"));
    setWindowTitle(QStringLiteral("   Лекарства  (по категориям)"));
    setFixedSize(805, 546);
}
