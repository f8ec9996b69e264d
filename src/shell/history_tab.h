#pragma once

#include "main_tab.h"

class QComboBox;
class QLabel;
class QTreeWidget;
class ZoneChoice;

// The History tab (fraTab(3)): the time zone the calls are shown in, and the list of calls.
class HistoryTab final : public MainTab {
    Q_OBJECT

public:
    HistoryTab(ZoneChoice &zones, QWidget *parent);

    void setLabelColour(const QColor &colour) override;
    // Shows the zones offered and the one chosen.
    void showZones();
    // The list view's header colouring, installed at start-up (put on when the tab shows) and removed at unload.
    void setHeaderColours(bool installed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyHeaderColours();

    ZoneChoice &m_zones;
    bool m_headerColours = false;
    bool m_headerColoursWanted = false;
    QLabel *lblCallHistory1;
    QComboBox *Combo1;
    QTreeWidget *ListView1;
};
