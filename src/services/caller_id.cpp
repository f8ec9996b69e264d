/*
 * Runs the caller ID steps of the web API: reading the current state, registering a number,
 * activating it with a code and deactivating it. Each step builds a WalkPlan through planFor and
 * adds a judge. The judge reads each XML answer and either accepts it or sends the walk on to the
 * next endpoint of that step's URL list in state. Results come back as Outcome. Its code is
 * LastErrorCode, cleared at the start of the step and then left by the walk, and its abandoned
 * flag mirrors ShutdownRequested.
 */
#include "caller_id.h"

#include "api/endpoint_lists.h"
#include "api/endpoint_walk.h"
#include "core/activity_log.h"
#include "core/process_state.h"

namespace {

// This is the plan shared by all four steps: every answer must carry an api_code node, the list is
// named after the API, and the same code is set. Callers add their own judge.
WalkPlan planFor(const char *apiName, const char *path, const char *failedPrefix)
{
    WalkPlan plan;
    plan.apiName = QLatin1String(apiName);
    plan.defaultPath = QLatin1String(path);
    plan.requiredNode = "//api_code";
    plan.listName = plan.apiName;
    plan.failedPrefix = QLatin1String(failedPrefix);
    plan.setCodes(5026);
    return plan;
}

} // namespace

CallerIdService::CallerIdService(ApiContext &context, SignedApi &signedApi)
    : m_context(context)
    , m_signedApi(signedApi)
{
}

CallerIdService::Outcome CallerIdService::load()
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    // Both are reset so that a failed or abandoned walk cannot keep the activation flag or the
    // error of an earlier call.
    s.CallerIdActivated = false;
    s.LastErrorCode.clear();
    WalkPlan plan = planFor("CIDGET", "/norvel/cid_get", "Get Caller ID API failed. (");
    // The list moves only when the answer shows an active number.
    plan.listName.clear();
    // A non-empty activated node marks the number active even when a missing callerid node sends
    // the walk on to the next endpoint.
    plan.judge = [&s, &log](const XmlAnswer &xml) {
        if (!xml.text("//activated").isEmpty())
            s.CallerIdActivated = true;
        if (!xml.has("//callerid")) {
            log.LogDebug(QStringLiteral("No Caller ID Data Found"));
            log.LogDebug(ActivityLog::separator());
            return WalkVerdict::TryNext;
        }
        s.CallerIdNumber = xml.text("//callerid");
        return WalkVerdict::Accept;
    };
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.CidGetUrls, plan);
    Outcome outcome;
    outcome.abandoned = s.ShutdownRequested;
    // An answer with a callerid but no activated node is accepted by the walk but reported as not
    // succeeded. With no error code set, no failure line is logged for it.
    outcome.succeeded = walk.succeeded && s.CallerIdActivated;
    outcome.code = s.LastErrorCode;
    if (outcome.succeeded)
        ArrangeUrlList(s, log, QStringLiteral("CIDGET"), walk.url);
    else if (!s.LastErrorCode.isEmpty())
        log.LogDebug(QStringLiteral("---------------------UNABLE TO RETRIEVE CALLER ID INFO-------------------"));
    log.LogDebug(ActivityLog::separator());
    return outcome;
}

CallerIdService::Outcome CallerIdService::sendCode(const QString &number)
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    // Stored before the walk, so the typed number stays in CallerIdNumber even when registration
    // fails.
    s.CallerIdNumber = number;
    s.LastErrorCode.clear();
    WalkPlan plan = planFor("CIDREGISTER", "/norvel/cid_register", "Register Caller ID API failed. (");
    // Unlike confirm's judge, this one logs no error code, only that the answer did not carry
    // api_code 200.
    plan.judge = [&log](const XmlAnswer &xml) {
        if (xml.text("//api_code") == QLatin1String("200"))
            return WalkVerdict::Accept;
        log.LogDebug(QStringLiteral("Register Caller ID API failed, Invalid XML response"));
        log.LogDebug(ActivityLog::separator());
        return WalkVerdict::TryNext;
    };
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.CidRegisterUrls, plan);
    // Aggregate order is succeeded, abandoned, code.
    Outcome outcome{walk.succeeded, s.ShutdownRequested, s.LastErrorCode};
    if (!outcome.succeeded && !outcome.code.isEmpty())
        log.LogDebug(QStringLiteral("---------------------UNABLE TO REGISTER CALLER ID-------------------"));
    log.LogDebug(ActivityLog::separator());
    return outcome;
}

CallerIdService::Outcome CallerIdService::validate(const QString &code)
{
    // Set in state first, because confirm takes no code argument.
    m_context.state.CallerIdCode = code;
    return confirm("CIDACTIVATE", "/norvel/cid_activate", "Activate Caller ID API failed. (",
                   m_context.state.CidActivateUrls,
                   "---------------------UNABLE TO ACTIVATE CALLER ID-------------------");
}

CallerIdService::Outcome CallerIdService::deactivate()
{
    return confirm("CIDDEACTIVATE", "/norvel/cid_deactivate", "Deactivate Caller ID API failed. (",
                   m_context.state.CidDeactivateUrls,
                   "---------------------UNABLE TO DEACTIVATE CALLER ID-------------------");
}

CallerIdService::Outcome CallerIdService::confirm(const char *apiName, const char *path, const char *failedPrefix,
                                                  const QStringList &urls, const char *unable)
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    s.LastErrorCode.clear();
    WalkPlan plan = planFor(apiName, path, failedPrefix);
    // failedPrefix is captured as a pointer by value; both callers pass string literals.
    plan.judge = [&s, &log, failedPrefix](const XmlAnswer &xml) {
        if (xml.text("//api_code") == QLatin1String("200"))
            return WalkVerdict::Accept;
        // The code is the one an earlier endpoint of this walk left, if any.
        log.LogDebug(QLatin1String(failedPrefix) + s.LastErrorCode + QStringLiteral("), API Error Response"));
        return WalkVerdict::TryNext;
    };
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, urls, plan);
    // On success only the separator is logged. On failure the unable line is logged only when the
    // walk left an error code.
    Outcome outcome{walk.succeeded, s.ShutdownRequested, s.LastErrorCode};
    if (outcome.succeeded)
        log.LogDebug(ActivityLog::separator());
    else if (!outcome.code.isEmpty())
        log.LogDebug(QLatin1String(unable));
    return outcome;
}
