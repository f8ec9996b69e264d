#include "fit_text.h"

#include <QLabel>
#include <QStyle>

namespace {

constexpr int gap = 4;

// The width the label's text needs on one line, with the label's own margins.
int neededWidth(const QLabel *label)
{
    const QMargins margins = label->contentsMargins();
    return label->fontMetrics().horizontalAdvance(label->text()) + margins.left() + margins.right() +
           2 * label->margin() + (label->indent() > 0 ? label->indent() : 0) + 1;
}

void makeRoomBeside(QLabel *label)
{
    QWidget *parent = label->parentWidget();
    for (QObject *child : parent->children()) {
        auto *neighbour = qobject_cast<QWidget *>(child);
        if (!neighbour || neighbour == label || neighbour->isWindow())
            continue;
        const QRect place = neighbour->geometry();
        if (place.left() <= label->geometry().left() || !place.intersects(label->geometry()))
            continue;
        const int left = label->geometry().right() + gap;
        neighbour->setGeometry(
            QRect(QPoint(left, place.top()), QPoint(std::max(place.right(), left + 1), place.bottom())));
    }
}

void fit(QLabel *label)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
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
        return;
    label->setGeometry(place);
    makeRoomBeside(label);
}

} // namespace

void FitLabels(QWidget *container)
{
    for (QLabel *label : container->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        label->ensurePolished();
        fit(label);
    }
}
