/*
 * Asks the web API for the rate and destination of the number being dialled and for the detail of
 * the call just ended, and keeps the results in the shared process state. Each method builds a
 * WalkPlan and hands it to WalkEndpoints with the matching URL list from state. A shutdown seen
 * after the walk ends the method at once. Provisioning is asked for a refresh after a rate lookup
 * that finishes and after last call detail is received. MaxMinutesAt gives the minutes a balance
 * buys for the rate view.
 */
#include "call_rates.h"

#include "money_amount.h"

#include "api/endpoint_walk.h"
#include "api/provisioning.h"
#include "api/xml_answer.h"
#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"

QString MaxMinutesAt(const QString &balance, const QString &rate)
{
    // Both amounts go through MoneyMicros to the same integer unit, so the integer quotient is
    // whole minutes, truncated. A balance of 34.74 at 0.0100 a minute gives 3474; at 0.0300 it
    // gives 1158.
    const auto money = MoneyMicros(balance);
    const auto perMinute = MoneyMicros(rate);
    // A zero or negative rate returns empty before the division, so there is never a division by
    // zero.
    if (!money || !perMinute || *perMinute <= 0)
        return {};
    return QString::number(*money / *perMinute);
}

CallRates::CallRates(ApiContext &context, SignedApi &signedApi, Provisioning &provisioning)
    : m_context(context)
    , m_signedApi(signedApi)
    , m_provisioning(provisioning)
{
}

void CallRates::LookupDestinationRate()
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    // Cleared first so that a lookup ended by shutdown or an exception leaves RateLookupDone false
    // and shows no minutes from the previous number.
    s.RateLookupDone = false;
    s.MaxMinutesText.clear();
    // On-net numbers get fixed texts with no request and no provisioning refresh.
    if (s.DialledNumber.startsWith(QLatin1String("11"))) {
        s.RateText = QStringLiteral("N/A");
        s.DestinationName = QStringLiteral("On Net Call");
        s.RateLookupDone = true;
        return;
    }
    try {
        WalkPlan plan;
        plan.apiName = QStringLiteral("DESTRATE");
        plan.defaultPath = QStringLiteral("/norvel/destination_rate");
        plan.requiredNode = "//destination_rate/value";
        plan.listName = QStringLiteral("GETRATES");
        plan.failedPrefix = QStringLiteral("Rate Lookup API failed. (");
        plan.setCodes(5031);
        const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.DestinationRateUrls, plan);
        // On shutdown the state is left as the walk left it, and RateLookupDone stays false.
        if (s.ShutdownRequested)
            return;
        if (walk.succeeded) {
            const XmlAnswer xml(walk.answer);
            s.RateText = xml.text("//destination_rate/value");
            s.DestinationName = xml.text("//destination_rate/destination_name").trimmed();
            // Minutes are worked out only when the deployment asks for them; otherwise
            // MaxMinutesText stays empty from the start of the method.
            if (m_context.deployment.ShowMaxMinutes)
                s.MaxMinutesText = MaxMinutesAt(s.BalanceText, s.RateText);
        } else {
            log.LogDebug(QStringLiteral(
                "---------------------UNABLE TO RETRIEVE RATES/DESTINATION COUNTRY NAME-------------------"));
            // The destination field carries the error code the walk left in LastErrorCode. The
            // rate is emptied so that no earlier rate is shown beside it.
            s.DestinationName = QStringLiteral("Error (") + s.LastErrorCode + QLatin1Char(')');
            s.RateText.clear();
        }
        s.RateLookupDone = true;
        log.LogDebug(ActivityLog::separator());
        // This runs after a failed walk too; only shutdown or an exception skips it.
        m_provisioning.RefreshProvisionIfDue();
    } catch (const std::exception &error) {
        // An exception from the walk or the refresh is only logged. RateLookupDone then stays
        // false, unless it was the refresh that threw after the flag was set.
        log.LogDebug(QStringLiteral("RUN TIME HTTP ERROR - ") + QString::fromLocal8Bit(error.what()));
    }
}

LastCallDetail CallRates::GetLastCallDetail()
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    LastCallDetail detail;
    WalkPlan plan;
    plan.apiName = QStringLiteral("LASTCALLDETAIL");
    plan.defaultPath = QStringLiteral("/norvel/last_call");
    plan.requiredNode = "//last_call/balance";
    plan.listName = QStringLiteral("LASTCALL");
    plan.failedPrefix = QStringLiteral("Last Call Detail API failed. (");
    plan.setCodes(5036);
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.LastCallUrls, plan);
    // On shutdown or failure the default detail, with received false, is returned and no refresh
    // runs.
    if (s.ShutdownRequested)
        return detail;
    if (!walk.succeeded) {
        log.LogDebug(QStringLiteral("---------------------UNABLE TO RETRIEVE LAST CALL DETAILS-------------------"));
        log.LogDebug(ActivityLog::separator());
        return detail;
    }
    log.LogDebug(ActivityLog::separator());
    const XmlAnswer xml(walk.answer);
    detail.received = true;
    detail.balance = xml.text("//last_call/balance");
    // The plan requires only the balance, so the other fields stay empty optionals when their
    // nodes are absent. A duration that is not a number becomes 0 through toLongLong.
    if (xml.has("//last_call/duration"))
        detail.durationSeconds = xml.text("//last_call/duration").trimmed().toLongLong();
    if (xml.has("//last_call/cost"))
        detail.cost = xml.text("//last_call/cost");
    if (xml.has("//last_call/destination_name"))
        detail.destinationName = xml.text("//last_call/destination_name");
    m_provisioning.RefreshProvisionIfDue();
    return detail;
}
