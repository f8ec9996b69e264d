#pragma once

#include <QString>
#include <QStringList>

// Step 14 of the start-up: the time-zone table, loaded by the time-zone service and handed back as the list the
// History tab shows.
class TimeZoneStep {
public:
    virtual ~TimeZoneStep() = default;
    // Loads the table; false, with the place it looked in, when there is none. On success names holds the
    // display names in list order and selected the position of the saved zone.
    virtual bool loadTimeZones(QString &place, QStringList &names, int &selected) = 0;
};
