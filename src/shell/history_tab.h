#pragma once

#include "main_tab.h"
#include "services/time_zones.h"

class QComboBox;
class QLabel;
class QTreeWidget;
struct ProcessState;

// The History tab (fraTab(3)): the time zone the calls are shown in, and the list of calls.
class HistoryTab final : public MainTab {
    Q_OBJECT

public:
    HistoryTab(ProcessState &state, const TimeZoneTable &zones, QWidget *parent);

    void setLabelColour(const QColor &colour) override;
    // Fills the zone list and selects a position, which picks the selected zone.
    void fillTimeZoneList(const QStringList &names, int selected);
    const TimeZoneRecord &SelectedTimeZone() const { return m_selectedTimeZone; }
    // The list view's header colouring, installed at start-up and removed at unload.
    void setHeaderColours(bool installed);

private:
    void onZoneChosen(const QString &display);

    ProcessState &m_state;
    const TimeZoneTable &m_zones;
    TimeZoneRecord m_selectedTimeZone;
    bool m_headerColours = false;
    QLabel *lblCallHistory1;
    QComboBox *Combo1;
    QTreeWidget *ListView1;
};
