#pragma once

#include "time_zones.h"

// LoadTimeZones with a copy of the finished table kept in the cache folder: building the table reads
// every zone of the database, which is most of the start-up's work, while the copy reads in a moment. The
// copy is used only while the database, the year and the Qt version it was made from are unchanged.
bool LoadTimeZonesCached(const QString &keyPath, TimeZoneTable &table, int year, const QString &cacheFile);
