/*
 * Shows the wait animation in a label placed from twips, loading the movie on its first start and
 * showing the label only while it plays.
 */
#include "wait_animation.h"

#include "chrome/twips.h"

#include <QMovie>

WaitAnimation::WaitAnimation(const char *objectName, const QRect &twipsGeometry, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QLatin1String(objectName));
    setGeometry(twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height()));
    hide();
}

void WaitAnimation::setRunning(bool running)
{
    // A stop before any start loads nothing and just keeps the label hidden.
    if (running && !m_movie) {
        m_movie = new QMovie(QStringLiteral(":/assets/wait30.gif"), QByteArray(), this);
        setMovie(m_movie);
    }
    if (m_movie)
        running ? m_movie->start() : m_movie->stop();
    setVisible(running);
}
