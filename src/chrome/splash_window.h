#pragma once

#include "chrome/borderless_window.h"

#include <QTimer>

class PaintedLabel;
class QLabel;
class QMovie;

// The small window with the logo, the wait animation and "Loading Please Wait ...." shown while the login
// window talks to the provider.
class frmSplash final : public BorderlessWindow {
    Q_OBJECT

public:
    explicit frmSplash(QWidget *parent = nullptr);

    PaintedLabel *Picture1;
    QLabel *Label1;
    QLabel *AnimatedGif1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showNextFrame();

    QMovie *m_wait;
    QTimer m_frames;
    int m_frame = 0;
};
