#pragma once

class QTreeWidget;

// Colours the column header of a list: black text on light grey RGB(191,191,191); off restores the look
// it had before.
void EnableHeaderColours(QTreeWidget *list, bool on);
