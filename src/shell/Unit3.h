#pragma once

#include <QDialog>

// The description window: the program's description and instructions.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
};

extern TForm3* Form3;
