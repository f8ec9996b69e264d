#include "fit_text.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>

namespace {

constexpr int gap = 4;

// The width the label's text needs on one line, with the label's own margins.
int neededWidth(const QLabel *label)
{
    const QMargins margins = label->contentsMargins();
    return label->fontMetrics().horizontalAdvance(label->text()) + margins.left() + margins.right() +
           2 * label->margin() + (label->indent() > 0 ? label->indent() : 0) + 1;
}

// Grows the label to fit its text; true when it changed.
bool fit(QLabel *label)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return false;
    QRect place = label->geometry();
    const int parentWidth = label->parentWidget()->width();
    if (label->wordWrap()) {
        const int height = label->heightForWidth(place.width());
        if (height > place.height())
            place.setHeight(height);
    } else {
        const int width = neededWidth(label);
        if (width > place.width()) {
            if (place.left() + width <= parentWidth)
                place.setWidth(width);
            else
                place = QRect(std::max(0, place.right() + 1 - width), place.top(), width, place.height());
        }
        const int height = label->fontMetrics().height();
        if (height > place.height())
            place.adjust(0, -(height - place.height()) / 2, 0, (height - place.height() + 1) / 2);
    }
    if (place == label->geometry())
        return false;
    label->setGeometry(place);
    return true;
}

} // namespace

void FitLabels(QWidget *container)
{
    QList<QWidget *> controls;
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !qobject_cast<QLabel *>(widget))
            controls << widget;
    }
    // The left edge each column of controls must move to, by the column's design left edge.
    QHash<int, int> columnLefts;
    for (QLabel *label : container->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        label->ensurePolished();
        if (!fit(label))
            continue;
        for (QWidget *control : std::as_const(controls)) {
            const QRect place = control->geometry();
            if (place.left() > label->geometry().left() && place.intersects(label->geometry()))
                columnLefts[place.left()] = std::max(columnLefts.value(place.left()), label->geometry().right() + gap);
        }
    }
    // A button too narrow for its caption grows to the left, keeping its right edge; a control it grew into
    // gives way, keeping its left edge.
    for (QWidget *control : std::as_const(controls)) {
        auto *button = qobject_cast<QAbstractButton *>(control);
        if (!button || button->text().isEmpty())
            continue;
        button->ensurePolished();
        const QRect place = button->geometry();
        const int width = button->sizeHint().width();
        if (width <= place.width())
            continue;
        const QRect grown(std::max(0, place.right() + 1 - width), place.top(), width, place.height());
        button->setGeometry(grown);
        for (QWidget *neighbour : std::as_const(controls)) {
            const QRect other = neighbour->geometry();
            if (neighbour != button && other.left() < grown.left() && other.intersects(grown))
                neighbour->setGeometry(QRect(other.topLeft(), QPoint(grown.left() - gap, other.bottom())));
        }
    }
    // A column gives way as one, each control keeping its right edge.
    for (QWidget *control : std::as_const(controls)) {
        const QRect place = control->geometry();
        if (const auto left = columnLefts.find(place.left()); left != columnLefts.end())
            control->setGeometry(
                QRect(QPoint(*left, place.top()), QPoint(std::max(place.right(), *left + 1), place.bottom())));
    }
}
