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
    ProcessState &s = context.state;
    const ActivityLog &log = context.log;
    const QString separator = ActivityLog::separator();
    const QString xmlGap = spec.compactXmlWords ? QString() : QStringLiteral(" ");
    const auto fail = [&](const QString &code, const QString &what) {
        s.LastErrorCode = code;
        log.LogDebug(spec.failedPrefix + code + QStringLiteral("),") + what);
        log.LogDebug(separator);
    };

    WalkResult result;
    for (const QString &url : urls) {
        signedApi.SetRequestHa2(url, spec.defaultPath);
        const QString answer = signedApi.SignedApiCall(url, spec.apiName).trimmed();
        if (answer == QLatin1String("ERROR")) {
        } else if (answer.isEmpty()) {
            fail(spec.blankCode, QStringLiteral(" Blank Response"));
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
