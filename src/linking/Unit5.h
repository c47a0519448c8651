#pragma once

#include <QDialog>

// The medicines-by-category window: indexes, master–detail linking, ordering and filtering.
class TFormKategorLekSklad : public QDialog {
    Q_OBJECT
public:
    explicit TFormKategorLekSklad(QWidget* parent = nullptr);
};

extern TFormKategorLekSklad* FormKategorLekSklad;
