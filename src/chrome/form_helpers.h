#pragma once

#include "chrome/picture_button.h"
#include "chrome/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

// Controls placed in twips under the names the windows give them.

inline QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &twipsGeometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Labels show texts, some of them the provider's: never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height()));
    return label;
}

// The program's logo, drawn when its window first shows.
inline PaintedLabel *makeLogo(QWidget *parent, const char *name, const QRect &twipsGeometry)
{
    auto *logo = new PaintedLabel(parent);
    logo->setObjectName(QLatin1String(name));
    logo->setGeometry(twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height()));
    logo->setPainter(SvgPainter(QStringLiteral(":/assets/logo.svg")));
    return logo;
}

// A picture from the program's resources, such as the speaker and microphone icons.
inline PaintedLabel *makeIcon(QWidget *parent, const char *name, const QString &resource, const QRect &twipsGeometry)
{
    auto *icon = new PaintedLabel(parent);
    icon->setObjectName(QLatin1String(name));
    icon->setGeometry(twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height()));
    icon->setPainter(SvgPainter(resource));
    return icon;
}

// One of the two level sliders, "vcSLIDER1(0)" for the speaker and "vcSLIDER1(1)" for the microphone: 0 to
// 100 percent, no tick marks.
inline QSlider *makeLevelSlider(QWidget *parent, int index, const QRect &twipsGeometry)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QStringLiteral("vcSLIDER1(%1)").arg(index));
    slider->setRange(0, 100);
    slider->setPageStep(10);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setAccessibleName(index == 0 ? QStringLiteral("Speaker level") : QStringLiteral("Microphone level"));
    slider->setGeometry(twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height()));
    return slider;
}

inline QLineEdit *makeTextBox(QWidget *parent, const char *name, const QRect &twipsGeometry)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height()));
    return box;
}

// A font at a point size the designs give, fractions included (Qt takes them; QFont's own constructor does not).
inline QFont designFont(const QString &family, qreal pointSize, bool bold = false)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

inline void setBold(QWidget *widget, qreal pointSize = 0)
{
    QFont font = widget->font();
    font.setBold(true);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    widget->setFont(font);
}

inline QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &twipsGeometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height()));
    return button;
}

// Gives a label (or a text control) its text colour.
inline void paintLabel(QWidget *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

// Shows a window in front, restored when it was minimised (a tool window has no taskbar entry to restore it).
inline void bringForward(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
