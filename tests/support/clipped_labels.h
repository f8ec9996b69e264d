#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>

// The labels and buttons of the window whose text is cut: wider or taller than the control, or the control
// reaching out of its container. Only those the user can see, or every label with a text (each view's texts) when
// hidden ones count.
inline QStringList clippedLabels(QWidget *window, bool hiddenToo = false)
{
    QStringList clipped;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if ((!hiddenToo && !label->isVisibleTo(window)) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        const QRect room = label->contentsRect();
        const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                           : metrics.horizontalAdvance(label->text()) > room.width() ||
                                                 metrics.height() > room.height();
        if (cut || !label->parentWidget()->rect().contains(label->geometry()))
            clipped << label->objectName() + QStringLiteral(" \"") + label->text() + QLatin1Char('"');
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if ((!hiddenToo && !button->isVisibleTo(window)) || button->text().isEmpty())
            continue;
        if (button->sizeHint().width() > button->width() ||
            !button->parentWidget()->rect().contains(button->geometry()))
            clipped << button->objectName() + QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    }
    return clipped;
}
