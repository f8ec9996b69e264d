/*
 * Fetches the account balance by walking the configured balance endpoints until one answers with a
 * balance value. It reads that value from the XML answer and logs a separator line after every
 * attempt.
 */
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
    const std::optional<QString> balance = fetchBalance();
    // On failure the text carries the last error code left in the shared state by the endpoint
    // walk.
    return balance ? *balance : QStringLiteral("Error (") + m_context.state.LastErrorCode + QLatin1Char(')');
}

std::optional<QString> BalanceService::fetchBalance()
{
    WalkPlan plan;
    plan.apiName = QStringLiteral("BALANCE");
    plan.defaultPath = QStringLiteral("/norvel/balance");
    plan.requiredNode = "//balance/value";
    plan.failedPrefix = QStringLiteral("Balance API failed. (");
    plan.setCodes(5016);
    // The walk tries BalanceUrls in turn and succeeds only with an answer that holds
    // //balance/value.
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, m_context.state.BalanceUrls, plan);
    std::optional<QString> balance;
    if (walk.succeeded)
        balance = XmlAnswer(walk.answer).text("//balance/value");
    else
        m_context.log.LogDebug(QStringLiteral("---------------------UNABLE TO RETRIEVE BALANCE-------------------"));
    m_context.log.LogDebug(ActivityLog::separator());
    return balance;
}
