#include "balance.h"

#include "api/endpoint_walk.h"
#include "api/xml_answer.h"
#include "core/activity_log.h"
#include "core/process_state.h"

BalanceService::BalanceService(ApiContext &context, SignedApi &signedApi)
    : m_context(context)
    , m_signedApi(signedApi)
{
}

QString BalanceService::fetchBalanceText()
{
    WalkSpec spec;
    spec.apiName = QStringLiteral("BALANCE");
    spec.defaultPath = QStringLiteral("/norvel/balance");
    spec.requiredNode = "//balance/value";
    spec.failedPrefix = QStringLiteral("Balance API failed. (");
    spec.criticalCode = QStringLiteral("5016");
    spec.badXmlCode = QStringLiteral("5017");
    spec.invalidCode = QStringLiteral("5018");
    spec.blankCode = QStringLiteral("5019");
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, m_context.state.BalanceUrls, spec);
    QString text;
    if (walk.succeeded) {
        text = XmlAnswer(walk.answer).text("//balance/value");
    } else {
        m_context.log.LogDebug(QStringLiteral("---------------------UNABLE TO RETRIEVE BALANCE-------------------"));
        text = QStringLiteral("Error (") + m_context.state.LastErrorCode + QLatin1Char(')');
    }
    m_context.log.LogDebug(ActivityLog::separator());
    return text;
}
