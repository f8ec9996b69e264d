#pragma once

#include "api/api_context.h"

#include <QList>
#include <QString>
#include <QStringList>

class Provisioning;
class SignedApi;
struct TimeZoneRecord;

// One page of the account's call history, as the History tab shows it.
struct HistoryPage {
    enum class Result {
        Calls,       // rows to show
        NoCalls,     // "No calls found."
        NoMoreCalls, // "No more calls found." on a page after the first
        Failed,      // no endpoint gave a usable answer
        Abandoned,   // the program is ending
    };
    Result result = Result::Failed;
    QList<QStringList> rows; // Date, Time, Duration, Number, Country, Cost (and any further values)
    bool nextEnabled = false;
    bool previousEnabled = false;
    QString code; // LastErrorCode of a failure
};

// The column headers of the history and their widths in twips.
struct HistoryColumn {
    const char *title;
    int widthTwips;
};
extern const HistoryColumn HistoryColumns[6];

// Pages through the account's past calls, HistoryPageSize at a time from HistoryOffset.
class CallHistoryService final {
public:
    CallHistoryService(ApiContext &context, SignedApi &signedApi, Provisioning &provisioning);

    // Fetches the page at HistoryOffset, with start times in the zone.
    HistoryPage LoadCallHistory(const TimeZoneRecord &zone);
    void nextPage();
    void previousPage();
    // The offset of the page the tab shows (HistoryOffset), kept across a look at other pages.
    qint16 pageOffset() const;
    void setPageOffset(qint16 offset);

    // The cells of one call from its values by position: start time (seconds since 1970, UTC), duration in
    // seconds, then number, country, cost and whatever follows.
    static QStringList rowFor(const QStringList &values, const TimeZoneRecord &zone);

private:
    ApiContext &m_context;
    SignedApi &m_signedApi;
    Provisioning &m_provisioning;
};
