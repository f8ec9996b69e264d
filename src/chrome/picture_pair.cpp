#include "picture_pair.h"

#include "chrome/outline_drag.h"
#include "chrome/picture_button.h"
#include "chrome/twips.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

PicturePair::PicturePair(QWidget *parent, const QString &frontName, const QString &pressedName,
                         const QRect &twipsGeometry, PaintedLabel::Painter frontPicture,
                         PaintedLabel::Painter pressedPicture)
    : QObject(parent)
    , front(new PaintedLabel(parent))
    , pressedLook(new PaintedLabel(parent))
{
    const QRect at = twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height());
    for (ClickableLabel *picture : {front, pressedLook}) {
        picture->setGeometry(at);
        picture->setCursor(Qt::PointingHandCursor);
        connect(picture, &ClickableLabel::clicked, this, &PicturePair::released);
    }
    front->setObjectName(frontName);
    pressedLook->setObjectName(pressedName);
    front->setPainter(std::move(frontPicture));
    pressedLook->setPainter(std::move(pressedPicture));
    pressedLook->hide();
    connect(front, &ClickableLabel::pressed, this, &PicturePair::showPressed);
    front->installEventFilter(this);
    pressedLook->installEventFilter(this);
}

void PicturePair::showPressed()
{
    pressedLook->show();
    pressedLook->raise();
    // The release must come back to this pair wherever it happens. Where the program may grab the pointer (X11)
    // the pressed look takes it in place of the front. On Wayland a program may not grab: the front, which took
    // the press and so keeps the toolkit's own grab, stays where it is under the pressed look.
    if (OutlineDrag::methodFor(QGuiApplication::platformName()) == OutlineDrag::Method::System)
        return;
    pressedLook->grabMouse();
    front->hide();
}

bool PicturePair::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (QWidget::mouseGrabber() == pressedLook)
            pressedLook->releaseMouse();
        auto *release = static_cast<QMouseEvent *>(event);
        // Released away from the button: it only comes back up.
        if (!static_cast<QWidget *>(watched)->rect().contains(release->position().toPoint()))
            showReleased();
    }
    return QObject::eventFilter(watched, event);
}

void PicturePair::showReleased()
{
    front->show();
    front->raise();
    pressedLook->hide();
}

void PicturePair::hideBoth()
{
    front->hide();
    pressedLook->hide();
}

QPixmap KeyFace(const QSize &size, qreal devicePixelRatio, const QString &caption, const QColor &face, bool pressed)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(face.darker(140), 1.5));
    painter.setBrush(pressed ? face.darker(125) : face);
    painter.drawRoundedRect(body, 8, 8);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    font.setPixelSize(std::max(10, size.height() * 2 / 5));
    painter.setFont(font);
    painter.setPen(face.lightness() > 160 ? QColor(40, 40, 40) : Qt::white);
    painter.drawText(body.translated(pressed ? 1 : 0, pressed ? 1 : 0), Qt::AlignCenter, caption);
    return pixmap;
}

PaintedLabel::Painter KeyFacePainter(const QString &caption, const QColor &face, bool pressed)
{
    return [caption, face, pressed](const QSize &size, qreal ratio) {
        return KeyFace(size, ratio, caption, face, pressed);
    };
}
