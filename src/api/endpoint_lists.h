#pragma once

#include <QString>
#include <QStringList>

class ActivityLog;
struct ProcessState;

// The endpoint list that a list name ("AUTH", "CDR", ...) stands for; null for a name that has none.
QStringList *EndpointList(ProcessState &state, const QString &listName);

// Rotates the named list so that the URL that answered comes first, keeping the cyclic order; a URL that is
// not in the list replaces the first entry. An unknown name does nothing.
void ArrangeUrlList(ProcessState &state, const ActivityLog &log, const QString &listName, const QString &url);
