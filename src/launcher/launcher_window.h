#pragma once

#include "chrome/borderless_window.h"

class PictureButton;
class QLabel;

// The launcher's one window. Starting the installer comes with the upgrade support; today the window shows
// its frame and closes from its close button.
class frmLauncher final : public BorderlessWindow {
    Q_OBJECT

public:
    explicit frmLauncher(QWidget *parent = nullptr);

    QLabel *Picture1;
    PictureButton *Picture41;
    PictureButton *Picture40;
    QLabel *Label2;
};
