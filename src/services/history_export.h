#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class CallHistoryService;
struct TimeZoneRecord;

// The account's calls of a period, for the export: every page fetched, the calls kept whose start falls, in
// the chosen zone, on a day from the first to the last of the period.
struct HistoryPeriod {
    QList<QStringList> rows; // as the History tab shows them: Date, Time, Duration, Number, Country, Cost
    QString totalCost;       // the sum of the rows' costs
    bool complete = false;   // false when a page could not be fetched (code says why) or the program is ending
    QString code;
};

// Pages through the whole history from the first page; the tab's own page (HistoryOffset) is left as it was.
// At most maxPages pages are fetched.
HistoryPeriod LoadHistoryPeriod(CallHistoryService &history, const TimeZoneRecord &zone, QDate first, QDate last,
                                int maxPages = 200);

// The rows as CSV: a header, then date (yyyy-MM-dd), time, number, country, duration and cost, each line ended
// by CRLF. Text cells that a spreadsheet would take for a formula, at their start or after a comma or semicolon
// it may split on, are written as text; a cell holding a separator of either kind is quoted.
QString HistoryCsv(const QList<QStringList> &rows);
