/*
 * A borderless splash window with a logo, a loading text and a looping wait animation, centred on
 * the screen. The animation starts only once the window is shown; a frameChanged handler keeps it
 * within a set range of frames.
 */
#include "splash_window.h"

#include "shell/picture_button.h"
#include "shell/twips.h"

#include <QLabel>
#include <QMovie>

namespace {
// The animation plays frames 2 to 12 of the wait picture (counting from 1).
constexpr int firstFrame = 1;
constexpr int lastFrame = 11;
} // namespace

frmSplash::frmSplash(QWidget *parent)
    : BorderlessWindow(QStringLiteral("frmSplash"), 4170, 1230, parent)
    , Picture1(new QLabel(this))
    , Label1(new QLabel(QStringLiteral("Loading Please Wait ...."), this))
    , AnimatedGif1(new QLabel(this))
    , m_wait(new QMovie(QStringLiteral(":/assets/wait30.gif"), QByteArray(), this))
{
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(120, 120, 1800, 600));
    Picture1->setPixmap(renderSvg(QStringLiteral(":/assets/logo.svg"), Picture1->size(), devicePixelRatioF()));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(120, 840, 3000, 255));
    AnimatedGif1->setObjectName(QStringLiteral("AnimatedGif1"));
    AnimatedGif1->setGeometry(twipsRect(3420, 720, 450, 450));
    AnimatedGif1->setMovie(m_wait);
    // Frames count from 0 here: reaching frame 12, or wrapping back to 0, jumps to frame 1, so
    // frames 1 to 11 repeat.
    connect(m_wait, &QMovie::frameChanged, this, [this](int frame) {
        if (frame < firstFrame || frame > lastFrame)
            m_wait->jumpToFrame(firstFrame);
    });
    centreOnScreen();
}

void frmSplash::showEvent(QShowEvent *event)
{
    // The base class handles the show first; then the animation starts and the window is raised
    // and activated.
    BorderlessWindow::showEvent(event);
    m_wait->start();
    raise();
    activateWindow();
}
