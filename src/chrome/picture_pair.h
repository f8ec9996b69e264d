#pragma once

#include <QObject>
#include <QPixmap>

#include "picture_button.h"

class QWidget;

// A picture button made of two pictures at one place: the front one takes the mouse and the other one is its
// pressed look. Pressing the front shows the pressed look; what a release over it does is the owner's choice,
// and a release away from it only brings the front back.
class PicturePair final : public QObject {
    Q_OBJECT

public:
    PicturePair(QWidget *parent, const QString &frontName, const QString &pressedName, const QRect &twipsGeometry,
                PaintedLabel::Painter front, PaintedLabel::Painter pressedLook);

    PaintedLabel *front;
    PaintedLabel *pressedLook;

    void showPressed();  // pressed look shown (over the front on Wayland, in its place elsewhere)
    void showReleased(); // front shown, pressed look hidden
    void hideBoth();

Q_SIGNALS:
    // A left button released over either picture.
    void released();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The faces of the program's keys, drawn to size: a rounded key with its caption.
QPixmap KeyFace(const QSize &size, qreal devicePixelRatio, const QString &caption, const QColor &face, bool pressed);
PaintedLabel::Painter KeyFacePainter(const QString &caption, const QColor &face, bool pressed);
