#pragma once

#include "chrome/borderless_window.h"

class PictureButton;
class QLabel;
class QTimer;

// The launcher's one window: it shows while the softphone ends, and Timer1 fires once, 3000 ms after it
// loads, to start the installer. Closing it before then starts nothing.
class frmLauncher final : public BorderlessWindow {
    Q_OBJECT

public:
    explicit frmLauncher(QWidget *parent = nullptr);

    QLabel *Picture1;
    PictureButton *Picture41;
    PictureButton *Picture40;
    QLabel *Label2;
    QTimer *Timer1;

Q_SIGNALS:
    // The window has closed: the launcher's work is over.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
};
