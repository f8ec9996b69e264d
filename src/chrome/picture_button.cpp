/*
 * Provides labels that act as buttons and pictures drawn to fit them. ClickableLabel turns a left
 * press into pressed and a left release inside its rectangle into clicked; after actAsLink, Space
 * or Enter emits both. PaintedLabel keeps a painter function and calls it only while visible,
 * remembering the size and pixel ratio it last drew at, so repeated show and resize events redraw
 * only on a change. PictureButton places such a label from twips and gives it an SVG painter made
 * by SvgPainter over renderSvg.
 */
#include "picture_button.h"

#include "chrome/twips.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

QPixmap renderSvg(const QString &resource, const QSize &size, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels and then marked with the ratio, so a 20×20 picture at
    // ratio 2 holds 40×40 pixels but lays out as 20×20.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it is cleared before the SVG is drawn on it.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    // The target rectangle is in device-independent units; the painter scales it by the pixmap's
    // ratio.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

PaintedLabel::Painter SvgPainter(const QString &resource)
{
    // The resource path is captured by value, so the painter stays valid after the caller's string
    // is gone.
    return [resource](const QSize &size, qreal ratio) {
        return renderSvg(resource, size, ratio);
    };
}

PaintedLabel::PaintedLabel(QWidget *parent)
    : ClickableLabel(QString(), parent)
{
}

void PaintedLabel::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    // A zero ratio matches no real one, so the next paintPicture draws with the new painter even
    // at an unchanged size.
    m_paintedRatio = 0;
    if (isVisible())
        paintPicture();
}

void PaintedLabel::paintPicture()
{
    // Skips drawing when there is no painter, or when neither the size nor the ratio has changed
    // since the last picture.
    if (!m_painter || (m_paintedSize == size() && m_paintedRatio == devicePixelRatioF()))
        return;
    m_paintedSize = size();
    m_paintedRatio = devicePixelRatioF();
    setPixmap(m_painter(m_paintedSize, m_paintedRatio));
}

void PaintedLabel::showEvent(QShowEvent *event)
{
    // Drawn before the base class handles the show, so the label appears with its picture already
    // set.
    paintPicture();
    ClickableLabel::showEvent(event);
}

void PaintedLabel::resizeEvent(QResizeEvent *event)
{
    // While hidden, a resize draws nothing; the next show compares against the last drawn size and
    // draws then.
    ClickableLabel::resizeEvent(event);
    if (isVisible())
        paintPicture();
}

PictureButton::PictureButton(const QString &objectName, const QString &picture, const QRect &twipsGeometry,
                             QWidget *parent, bool handCursor)
    : PaintedLabel(parent)
{
    setObjectName(objectName);
    // Each twips value is rounded to pixels on its own, so with 15 twips per pixel a width of 1800
    // gives 120 pixels whatever x is.
    setGeometry(twips(twipsGeometry.x()), twips(twipsGeometry.y()), twips(twipsGeometry.width()),
                twips(twipsGeometry.height()));
    if (handCursor)
        setCursor(Qt::PointingHandCursor);
    setPicture(picture);
}

void PictureButton::setPicture(const QString &picture)
{
    setPainter(SvgPainter(picture));
}

ClickableLabel::ClickableLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // Plain text keeps a caption from being read as rich text.
    setTextFormat(Qt::PlainText);
}

void ClickableLabel::actAsLink()
{
    setFocusPolicy(Qt::StrongFocus);
}

void ClickableLabel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Only labels given StrongFocus, as actAsLink does, act on these keys; a key emits pressed and
    // then clicked, as a full click would.
    if (focusPolicy() == Qt::StrongFocus && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        Q_EMIT pressed();
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickableLabel::focusInEvent(QFocusEvent *event)
{
    underline(true);
    QLabel::focusInEvent(event);
}

void ClickableLabel::focusOutEvent(QFocusEvent *event)
{
    underline(false);
    QLabel::focusOutEvent(event);
}

void ClickableLabel::underline(bool on)
{
    QFont shown = font();
    shown.setUnderline(on);
    setFont(shown);
}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT pressed();
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the label emits no clicked, even though the press already emitted pressed.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}
