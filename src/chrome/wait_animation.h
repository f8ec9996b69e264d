#pragma once

#include <QLabel>

class QMovie;

// The program's wait animation ("wait30.gif") in a label, hidden at first. The picture is read the first time
// it runs, and it plays only while it shows.
class WaitAnimation final : public QLabel {
    Q_OBJECT

public:
    WaitAnimation(const char *objectName, const QRect &twipsGeometry, QWidget *parent);

    // Shows and plays the animation, or stops and hides it.
    void setRunning(bool running);

private:
    QMovie *m_movie = nullptr;
};
