/*
 * Makes each program window a frameless top-level widget with a fixed size converted from twips, a
 * white face with black text, a one-pixel grey frame drawn on top, and the program's icon.
 */
#include "borderless_window.h"

#include "chrome/svg_icon_engine.h"
#include "chrome/twips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>

BorderlessWindow::BorderlessWindow(const QString &objectName, int widthTwips, int heightTwips, QWidget *parent,
                                   Qt::WindowFlags extraFlags)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | extraFlags)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Quorvane"));
    // The size is fixed, so the window cannot be resized.
    setFixedSize(twips(widthTwips), twips(heightTwips));
    // Without autofill the palette's white Window colour would not be painted behind the children.
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, Qt::white);
    face.setColor(QPalette::WindowText, Qt::black);
    setPalette(face);
    SetWindowIcons(this);
}

QIcon BorderlessWindow::programIcon()
{
    // The static icon is built on the first call and shared after that.
    static const QIcon icon(new SvgIconEngine(QStringLiteral(":/assets/icon.svg")));
    return icon;
}

void BorderlessWindow::SetWindowIcons(QWidget *window)
{
    window->setWindowIcon(programIcon());
}

void BorderlessWindow::centreOnScreen()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void BorderlessWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(FrameColor, 1));
    // A one-pixel pen draws the right and bottom edges at x plus width, so one is taken off to
    // keep them inside the window.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

void BorderlessWindow::changeEvent(QEvent *event)
{
    // The icons are set again on each state change except one that leaves the window minimised.
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
        SetWindowIcons(this);
    QWidget::changeEvent(event);
}
