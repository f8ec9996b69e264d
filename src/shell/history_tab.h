#pragma once

#include "main_tab.h"

#include <functional>

struct AccountServices;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class WaitAnimation;
class ZoneChoice;

// The History tab (fraTab(3)): the time zone the calls are shown in, and the account's calls a page at a time;
// below them the calls of a period go to a CSV file, and the period's total cost shows.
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
    // Asks where the export goes (a save dialog unless a test says otherwise); empty when the user cancels.
    void setExportPathChooser(std::function<QString(const QString &suggested)> choose)
    {
        m_chooseExportPath = std::move(choose);
    }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyHeaderColours();
    // Fetches and shows the page at the history offset.
    void LoadCallHistory();
    void exportPeriod();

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
    QDateEdit *dtpPeriodFrom;
    QDateEdit *dtpPeriodTo;
    QPushButton *cmdCDRExport;
    QLabel *lblPeriodTotal;
    std::function<QString(const QString &)> m_chooseExportPath;
};
