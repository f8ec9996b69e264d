/*
 * Tries a list of API URLs in order until one gives an accepted answer. The general WalkEndpoints
 * sends through a function supplied by the caller and sorts each trimmed answer into one of these
 * kinds: transport error, blank, a refusal containing "err:", bad XML, XML without the required
 * node, or a verdict from the plan's judge. For failures it writes the plan's code and a log line.
 * The SignedApi overload only supplies a sender that sets Ha2 and makes a signed call. On success
 * the URL that answered is rotated to the front of the plan's list.
 */
#include "endpoint_walk.h"

#include "api_request.h"
#include "endpoint_lists.h"
#include "signed_api.h"
#include "xml_answer.h"

#include "core/activity_log.h"
#include "core/process_state.h"

#include <QCoreApplication>

WalkResult WalkEndpoints(ApiContext &context, SignedApi &signedApi, const QStringList &urls, const WalkPlan &plan)
{
    return WalkEndpoints(context, urls, plan, [&signedApi, &plan](const QString &url) {
        // Runs before every attempt with the plan's defaultPath, so each URL is signed for itself.
        signedApi.SetRequestHa2(url, plan.defaultPath);
        return signedApi.SignedApiCall(url, plan.apiName);
    });
}

WalkResult WalkEndpoints(ApiContext &context, const QStringList &urls, const WalkPlan &plan,
                         const std::function<QString(const QString &url)> &send)
{
    ProcessState &s = context.state;
    const ActivityLog &log = context.log;
    const QString separator = ActivityLog::separator();
    // With compactXmlWords the log reads "...),Bad XML"; without it, "...), Bad XML".
    const QString xmlGap = plan.compactXmlWords ? QString() : QStringLiteral(" ");
    const auto fail = [&](const QString &code, const QString &what, bool withSeparator = true) {
        s.LastErrorCode = code;
        log.LogDebug(plan.failedPrefix + code + QStringLiteral("),") + what);
        if (withSeparator)
            log.LogDebug(separator);
    };

    WalkResult result;
    // A copy: each request waits in a nested event loop, where a handler may replace the list the caller passed
    // (a provisioning refresh does).
    const QStringList walked = urls;
    for (const QString &url : walked) {
        const QString answer = send(url).trimmed();
        if (answer == QLatin1String("ERROR")) {
            // The request reported its own failure (4444); the next endpoint is tried, unless the request may
            // already have been carried out.
            if (!plan.retryAfterDelivery && context.requester.lastRequestWasSent()) {
                result.mayHaveBeenCarriedOut = true;
                return result;
            }
        } else if (answer.isEmpty()) {
            fail(plan.blankCode, QStringLiteral(" Blank Response"), plan.separatorAfterBlank);
        } else if (answer.contains(QLatin1String("err:"), Qt::CaseInsensitive)) {
            result.refusal = ApiRequester::ExtractErrorBody(answer);
            fail(plan.criticalCode, QStringLiteral(" Critical Error (") + result.refusal + QLatin1Char(')'));
            return result;
        } else {
            const XmlAnswer xml(answer);
            if (!xml.isWellFormed()) {
                fail(plan.badXmlCode, xmlGap + QStringLiteral("Bad XML"));
            } else if (plan.requiredNode && !xml.has(plan.requiredNode)) {
                fail(plan.invalidCode, xmlGap + QStringLiteral("Invalid XML"));
            } else {
                // A plan without a judge accepts any well-formed answer that has the required
                // node. Stop ends the walk without success and without a code; any verdict other
                // than Stop or Accept moves on to the next URL.
                const WalkVerdict verdict = plan.judge ? plan.judge(xml) : WalkVerdict::Accept;
                if (verdict == WalkVerdict::Stop)
                    return result;
                if (verdict == WalkVerdict::Accept) {
                    result = {true, answer, url, {}};
                    break;
                }
            }
        }
        // Pending events get a turn between attempts; an accepted answer breaks out before this
        // point.
        QCoreApplication::processEvents();
    }
    // The rotation works on the state's current list, which a nested event loop may have replaced
    // after the walk made its copy.
    if (result.succeeded && !plan.listName.isEmpty())
        ArrangeUrlList(s, log, plan.listName, result.url);
    return result;
}
