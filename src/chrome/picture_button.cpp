#include "picture_button.h"

#include "chrome/twips.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

QPixmap renderSvg(const QString &resource, const QSize &size, qreal devicePixelRatio)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

PictureButton::PictureButton(const QString &objectName, const QString &picture, const QRect &twipsGeometry,
                             QWidget *parent, bool handCursor)
    : ClickableLabel(QString(), parent)
{
    setObjectName(objectName);
    setGeometry(twips(twipsGeometry.x()), twips(twipsGeometry.y()), twips(twipsGeometry.width()),
                twips(twipsGeometry.height()));
    if (handCursor)
        setCursor(Qt::PointingHandCursor);
    setPicture(picture);
}

void PictureButton::setPicture(const QString &picture)
{
    setPixmap(renderSvg(picture, size(), devicePixelRatioF()));
}

ClickableLabel::ClickableLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT pressed();
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}
