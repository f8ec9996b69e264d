/*
 * Loads one page of call history from the call history endpoints, starting at the shared
 * HistoryOffset, and turns each call into display cells. The start time becomes a local date and
 * time in the given zone, and the duration becomes h:m:s. The paging methods only move
 * HistoryOffset in the shared ProcessState, so the next LoadCallHistory fetches the new page. Each
 * load that is not abandoned ends by letting provisioning refresh if it is due.
 */
#include "call_history.h"

#include "time_zones.h"

#include "api/endpoint_walk.h"
#include "api/provisioning.h"
#include "core/activity_log.h"
#include "core/process_state.h"

#include <QTimeZone>

// Six headers for the cells rowFor makes: the first value yields both Date and Time, so five
// values fill all six columns.
const HistoryColumn HistoryColumns[6] = {{"Date", 1100},   {"Time", 1050},    {"Duration", 1050},
                                         {"Number", 1550}, {"Country", 1050}, {"Cost", 1020}};

CallHistoryService::CallHistoryService(ApiContext &context, SignedApi &signedApi, Provisioning &provisioning)
    : m_context(context)
    , m_signedApi(signedApi)
    , m_provisioning(provisioning)
{
}

void CallHistoryService::nextPage()
{
    // No upper bound is applied; the sum is cast back to the 16-bit offset.
    m_context.state.HistoryOffset =
        static_cast<qint16>(m_context.state.HistoryOffset + m_context.state.HistoryPageSize);
}

qint16 CallHistoryService::pageOffset() const
{
    return m_context.state.HistoryOffset;
}

void CallHistoryService::setPageOffset(qint16 offset)
{
    m_context.state.HistoryOffset = offset;
}

void CallHistoryService::previousPage()
{
    ProcessState &s = m_context.state;
    // Clamped at zero: for example, offset 10 with a page size of 25 goes to 0, not -15.
    s.HistoryOffset = static_cast<qint16>(std::max(0, s.HistoryOffset - s.HistoryPageSize));
}

QStringList CallHistoryService::rowFor(const QStringList &values, const TimeZoneRecord &zone)
{
    QStringList row;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString value = values.at(i).trimmed();
        bool number = false;
        const qint64 seconds = value.toLongLong(&number);
        if (i == 0) {
            // A start time that is blank or not a number shows as it came, with no time.
            if (!number) {
                row << value << QString();
                continue;
            }
            // The value is taken as seconds since 1970 in UTC, then converted into the chosen zone
            // for display.
            const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
            const QDateTime local = UtcToZoneTime(utc, zone);
            row << local.toString(QStringLiteral("MM/dd/yyyy")) << local.toString(QStringLiteral("HH:mm:ss"));
        } else if (i == 1) {
            if (value.isEmpty()) {
                row << QStringLiteral("NA");
            } else if (!number || seconds < 0) {
                row << value;
            } else {
                // Shown as a time of day: a day or more wraps round.
                const qint64 ofDay = seconds % 86400;
                row << QStringLiteral("%1:%2:%3")
                           .arg(ofDay / 3600, 2, 10, QLatin1Char('0'))
                           .arg(ofDay / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(ofDay % 60, 2, 10, QLatin1Char('0'));
            }
        } else {
            // Values after the first two pass through untrimmed.
            row << values.at(i);
        }
    }
    return row;
}

HistoryPage CallHistoryService::LoadCallHistory(const TimeZoneRecord &zone)
{
    using Result = HistoryPage::Result;
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    // Cleared first, so the code of a failed page comes from this walk alone.
    s.LastErrorCode.clear();
    WalkPlan plan;
    plan.apiName = QStringLiteral("CDR");
    plan.defaultPath = QStringLiteral("/norvel/call_history");
    plan.requiredNode = "//call_history";
    plan.listName = QStringLiteral("CDR");
    plan.failedPrefix = QStringLiteral("Call History API failed. (");
    plan.setCodes(5026);
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.CallHistoryUrls, plan);
    HistoryPage page;
    // Checked after the walk: a shutdown during the requests discards the answer and skips the
    // provisioning refresh.
    if (s.ShutdownRequested) {
        page.result = Result::Abandoned;
        return page;
    }
    if (!walk.succeeded) {
        page.code = s.LastErrorCode;
    } else {
        const QList<QStringList> calls = XmlAnswer(walk.answer).childTexts("//call");
        if (calls.isEmpty()) {
            log.LogDebug(QStringLiteral("No calls found"));
            log.LogDebug(ActivityLog::separator());
            // An empty answer at a non-zero offset means the user paged past the last call.
            page.result = s.HistoryOffset != 0 ? Result::NoMoreCalls : Result::NoCalls;
            page.previousEnabled = s.HistoryOffset != 0;
        } else {
            page.result = Result::Calls;
            for (const QStringList &call : calls)
                page.rows << rowFor(call, zone);
            // A full page enables Next even if nothing follows. For example, with a page size of
            // 25 and exactly 25 calls left, the next page comes back NoMoreCalls.
            page.nextEnabled = calls.size() >= s.HistoryPageSize;
            page.previousEnabled = s.HistoryOffset > 0;
        }
    }
    log.LogDebug(ActivityLog::separator());
    m_provisioning.RefreshProvisionIfDue();
    return page;
}
