#pragma once

#include "core/time_zone_step.h"
#include "time_zones.h"

class ActivityLog;
struct ProcessState;

// Where the zones come from: the tz database, the year whose rules count, and a cache of the finished table
// between starts (empty for none).
struct TimeZoneSource {
    QString database;
    int year = 0;
    QString cache;
};

// The start-up's time-zone step: the table read from the zone database, the saved zone made its display name.
class TimeZoneStartup final : public TimeZoneStep {
public:
    TimeZoneStartup(TimeZoneTable &zones, ProcessState &state, const ActivityLog &log, TimeZoneSource source);

    bool loadTimeZones(QString &place, QStringList &names, int &selected) override;

private:
    TimeZoneTable &m_zones;
    ProcessState &m_state;
    const ActivityLog &m_log;
    TimeZoneSource m_source;
};
