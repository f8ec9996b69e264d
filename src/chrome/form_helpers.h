#pragma once

#include "chrome/picture_button.h"
#include "chrome/twips.h"

#include <QLabel>
#include <QLineEdit>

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

inline QLineEdit *makeTextBox(QWidget *parent, const char *name, const QRect &twipsGeometry)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height()));
    return box;
}

inline void setBold(QWidget *widget, qreal pointSize = 0)
{
    QFont font = widget->font();
    font.setBold(true);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    widget->setFont(font);
}

// Gives a label (or a text control) its text colour.
inline void paintLabel(QWidget *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}
