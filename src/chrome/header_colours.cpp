/*
 * Switches a tree widget's header between a fixed grey style sheet and the sheet it had before,
 * keeping the earlier one in a dynamic property on the header.
 */
#include "header_colours.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {
constexpr char previousStyleProperty[] = "quorvanePreviousHeaderStyle";
}

void EnableHeaderColours(QTreeWidget *list, bool on)
{
    if (!list)
        return;
    QHeaderView *header = list->header();
    if (on) {
        // The sheet is saved only when none is stored, so switching on twice keeps the original
        // and not the grey one.
        if (!header->property(previousStyleProperty).isValid())
            header->setProperty(previousStyleProperty, header->styleSheet());
        header->setStyleSheet(
            QStringLiteral("QHeaderView::section { color: rgb(0,0,0); background-color: rgb(191,191,191); "
                           "border: 1px solid rgb(160,160,160); padding: 2px; }"));
        return;
    }
    // Switching off without an earlier on leaves the header untouched.
    const QVariant previous = header->property(previousStyleProperty);
    if (previous.isValid()) {
        header->setStyleSheet(previous.toString());
        // Clearing the property lets the next on save again.
        header->setProperty(previousStyleProperty, QVariant());
    }
}
