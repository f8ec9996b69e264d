#include "splash_window.h"

#include "chrome/form_helpers.h"
#include "chrome/picture_button.h"
#include "chrome/twips.h"

#include <QLabel>
#include <QMovie>

#include <algorithm>

namespace {
// The animation plays frames 2 to 12 of the wait picture (counting from 1).
constexpr int firstFrame = 1;
constexpr int lastFrame = 11;
} // namespace

frmSplash::frmSplash(QWidget *parent)
    : BorderlessWindow(QStringLiteral("frmSplash"), 4170, 1230, parent)
    , Picture1(makeLogo(this, "Picture1", QRect(120, 120, 1800, 600)))
    , Label1(new QLabel(QStringLiteral("Loading Please Wait ...."), this))
    , AnimatedGif1(new QLabel(this))
    , m_wait(new QMovie(QStringLiteral(":/assets/wait30.gif"), QByteArray(), this))
{
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(120, 840, 3000, 255));
    AnimatedGif1->setObjectName(QStringLiteral("AnimatedGif1"));
    AnimatedGif1->setGeometry(twipsRect(3420, 720, 450, 450));
    // The frames are stepped here rather than by the movie, so that no frame outside the range is ever drawn.
    m_wait->setCacheMode(QMovie::CacheAll);
    m_frame = firstFrame;
    m_wait->jumpToFrame(m_frame);
    AnimatedGif1->setPixmap(m_wait->currentPixmap());
    m_frames.setInterval(std::max(m_wait->nextFrameDelay(), 20));
    connect(&m_frames, &QTimer::timeout, this, &frmSplash::showNextFrame);
    centreOnScreen();
}

void frmSplash::showNextFrame()
{
    m_frame = m_frame >= lastFrame ? firstFrame : m_frame + 1;
    m_wait->jumpToFrame(m_frame);
    AnimatedGif1->setPixmap(m_wait->currentPixmap());
}

void frmSplash::showEvent(QShowEvent *event)
{
    BorderlessWindow::showEvent(event);
    m_frames.start();
    raise();
    activateWindow();
}
