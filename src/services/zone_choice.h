#pragma once

#include "services/time_zones.h"

#include <QStringList>

struct ProcessState;

// The time zone the call history is shown in: the names offered and the zone chosen, kept in the process
// record's setting. The History tab shows and changes it; it holds without that tab ever being built.
class ZoneChoice final {
public:
    ZoneChoice(ProcessState &state, const TimeZoneTable &zones);

    // Offers the names and chooses the one at the given position (none when the position is outside).
    void offer(const QStringList &names, int selected);
    // Chooses the zone with that display name; any other text leaves the choice as it was.
    void choose(const QString &display);

    const QStringList &names() const { return m_names; }
    int selectedIndex() const { return m_selectedIndex; }
    const TimeZoneRecord &selected() const { return m_selected; }

private:
    ProcessState &m_state;
    const TimeZoneTable &m_zones;
    QStringList m_names;
    int m_selectedIndex = -1;
    TimeZoneRecord m_selected;
};
