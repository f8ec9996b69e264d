/*
 * Keeps the chosen zone record, its position among the offered names and the saved setting in
 * step. offer first resets the position to -1, so an out-of-range position leaves no name
 * selected.
 */
#include "zone_choice.h"

#include "core/process_state.h"

ZoneChoice::ZoneChoice(ProcessState &state, const TimeZoneTable &zones)
    : m_state(state)
    , m_zones(zones)
{
}

void ZoneChoice::offer(const QStringList &names, int selected)
{
    m_names = names;
    m_selectedIndex = -1;
    if (selected >= 0 && selected < names.size())
        choose(names[selected]);
}

void ZoneChoice::choose(const QString &display)
{
    const TimeZoneRecord *zone = FindZoneByDisplay(m_zones, display);
    if (!zone)
        return;
    m_selected = *zone;
    // Gives -1 when the zone is in the table but its name was not offered.
    m_selectedIndex = static_cast<int>(m_names.indexOf(display));
    m_state.TimeZoneSetting = zone->Display;
}
