#pragma once

#include "main_tab.h"

struct AccountServices;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class WaitAnimation;
class ZoneChoice;

// The History tab (fraTab(3)): the time zone the calls are shown in, and the account's calls a page at a time.
class HistoryTab final : public MainTab {
    Q_OBJECT

public:
    // Without services the tab shows its controls and loads nothing.
    HistoryTab(ZoneChoice &zones, AccountServices *services, QWidget *parent);

    // Coming to the tab loads the page last shown.
    void selected() override;
    void setLabelColour(const QColor &colour) override;
    // Shows the zones offered and the one chosen.
    void showZones();
    // The list view's header colouring, installed at start-up (put on when the tab shows) and removed at unload.
    void setHeaderColours(bool installed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyHeaderColours();
    // Fetches and shows the page at the history offset.
    void LoadCallHistory();

    ZoneChoice &m_zones;
    AccountServices *m_services;
    bool m_loading = false;
    bool m_headerColours = false;
    bool m_headerColoursWanted = false;
    QLabel *lblCallHistory1;
    QComboBox *Combo1;
    QPushButton *cmdCDRView;
    QTreeWidget *ListView1;
    WaitAnimation *QProGIF2;
    QLabel *lblNoCDR;
    QPushButton *cmdCDRPrev;
    QPushButton *cmdCDRNext;
};
