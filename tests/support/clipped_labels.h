#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWindow>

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

// The labels with a text that would be drawn as markup: every label shows its text as it stands, the
// provider's included.
inline QStringList markupLabels(QWidget *window)
{
    QStringList found;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
            found << label->objectName() + QStringLiteral(" draws markup");
    }
    return found;
}

// Text controls the user can see that lie over one another: labels with text, buttons and boxes sharing a parent.
inline QStringList overlappingControls(QWidget *window)
{
    const auto textControl = [window](QWidget *widget) {
        if (!widget->isVisibleTo(window))
            return false;
        if (auto *label = qobject_cast<QLabel *>(widget))
            return !label->text().isEmpty() && label->pixmap().isNull();
        return qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget);
    };
    QList<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (textControl(widget))
            controls << widget;
    }
    QStringList overlapping;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls.at(i);
            QWidget *b = controls.at(j);
            if (a->parentWidget() == b->parentWidget() && a->geometry().intersects(b->geometry()))
                overlapping << a->objectName() + QStringLiteral(" / ") + b->objectName();
        }
    }
    return overlapping;
}

// Keeps a picture of the window as the test saw it, by scale, under QUORVANE_SCREENSHOT_DIR when it is set.
inline void saveScreenshot(QWidget *window, const QString &name)
{
    const QString root = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (root.isEmpty())
        return;
    const qreal scale = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
    const QString folder = root + QStringLiteral("/scale-") + QString::number(scale);
    QDir().mkpath(folder);
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
