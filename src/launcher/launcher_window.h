#pragma once

#include "chrome/borderless_window.h"

#include <QString>

class PictureButton;
class QLabel;
class QTimer;

// The launcher's one window: it shows while the softphone ends, and Timer1 fires once, 3000 ms after it
// loads (tests wait less), to check the installer of the given version again and start it silently. Closing it
// before then starts nothing.
class frmLauncher final : public BorderlessWindow {
    Q_OBJECT

public:
    static constexpr int WaitMs = 3000;
    explicit frmLauncher(const QString &installerVersion = {}, int waitMs = WaitMs);

    QLabel *Picture1;
    PictureButton *Picture41;
    PictureButton *Picture40;
    QLabel *Label2;
    QTimer *Timer1;

Q_SIGNALS:
    // The window has closed: the launcher's work is over.
    void closed();
    // The installer could not be started; the user was told why.
    void failed(const QString &error);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void install();

    QString m_installerVersion;
};
