#include "endpoint_walk.h"

#include "api_request.h"
#include "endpoint_lists.h"
#include "signed_api.h"
#include "xml_answer.h"

#include "core/activity_log.h"
#include "core/process_state.h"

#include <QCoreApplication>

WalkResult WalkEndpoints(ApiContext &context, SignedApi &signedApi, const QStringList &urls, const WalkSpec &spec)
{
    return WalkEndpoints(context, urls, spec, [&signedApi, &spec](const QString &url) {
        signedApi.SetRequestHa2(url, spec.defaultPath);
        return signedApi.SignedApiCall(url, spec.apiName);
    });
}

WalkResult WalkEndpoints(ApiContext &context, const QStringList &urls, const WalkSpec &spec,
                         const std::function<QString(const QString &url)> &send)
{
    ProcessState &s = context.state;
    const ActivityLog &log = context.log;
    const QString separator = ActivityLog::separator();
    const QString xmlGap = spec.compactXmlWords ? QString() : QStringLiteral(" ");
    const auto fail = [&](const QString &code, const QString &what, bool withSeparator = true) {
        s.LastErrorCode = code;
        log.LogDebug(spec.failedPrefix + code + QStringLiteral("),") + what);
        if (withSeparator)
            log.LogDebug(separator);
    };

    WalkResult result;
    for (const QString &url : urls) {
        const QString answer = send(url).trimmed();
        if (answer == QLatin1String("ERROR")) {
        } else if (answer.isEmpty()) {
            fail(spec.blankCode, QStringLiteral(" Blank Response"), spec.separatorAfterBlank);
        } else if (answer.contains(QLatin1String("err:"), Qt::CaseInsensitive)) {
            fail(spec.criticalCode,
                 QStringLiteral(" Critical Error (") + ApiRequester::ExtractErrorBody(answer) + QLatin1Char(')'));
            return result;
        } else {
            const XmlAnswer xml(answer);
            if (!xml.isWellFormed()) {
                fail(spec.badXmlCode, xmlGap + QStringLiteral("Bad XML"));
            } else if (spec.requiredNode && !xml.has(spec.requiredNode)) {
                fail(spec.invalidCode, xmlGap + QStringLiteral("Invalid XML"));
            } else {
                result = {true, answer, url};
                break;
            }
        }
        QCoreApplication::processEvents();
    }
    if (result.succeeded && !spec.listName.isEmpty())
        ArrangeUrlList(s, log, spec.listName, result.url);
    return result;
}
