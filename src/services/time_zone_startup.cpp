/*
 * Fills the shared zone table at start-up through the cached load, then turns the saved setting
 * into sorted display names and the position to select. The table must be loaded before the list
 * is prepared.
 */
#include "time_zone_startup.h"

#include "time_zone_cache.h"

#include "core/process_state.h"

TimeZoneStartup::TimeZoneStartup(TimeZoneTable &zones, ProcessState &state, const ActivityLog &log,
                                 TimeZoneSource source)
    : m_zones(zones)
    , m_state(state)
    , m_log(log)
    , m_source(std::move(source))
{
}

bool TimeZoneStartup::loadTimeZones(QString &place, QStringList &names, int &selected)
{
    // place is set before the load is tried, so a failed load still reports the database path that
    // was tried.
    place = m_source.database;
    if (!LoadTimeZonesCached(m_source.database, m_zones, m_source.year, m_source.cache))
        return false;
    const ZoneList list = PrepareZoneList(m_zones, m_state.TimeZoneSetting, m_log);
    names = list.names;
    selected = list.selected;
    return true;
}
