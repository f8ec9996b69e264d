/*
 * Applies a prepaid coupon through the funding endpoints and turns the walk into a
 * RechargeOutcome. The coupon is stored in ProcessState before WalkEndpoints is given the context.
 * On success the balance comes from the funding answer. When the request failed or its answer was
 * lost, it comes from BalanceService::fetchBalance instead. Only a success asks Provisioning to
 * refresh if due.
 */
#include "recharge.h"

#include "balance.h"

#include "api/endpoint_walk.h"
#include "api/provisioning.h"
#include "core/activity_log.h"
#include "core/process_state.h"

RechargeService::RechargeService(ApiContext &context, SignedApi &signedApi, Provisioning &provisioning,
                                 BalanceService &balance)
    : m_context(context)
    , m_signedApi(signedApi)
    , m_provisioning(provisioning)
    , m_balance(balance)
{
}

RechargeOutcome RechargeService::recharge(const QString &coupon)
{
    using Result = RechargeOutcome::Result;
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    RechargeOutcome outcome;
    // A blank coupon returns the default NoCoupon result before any state is changed or any
    // request is made.
    if (coupon.trimmed().isEmpty()) {
        outcome.message = QStringLiteral("You need to enter coupon number.");
        return outcome;
    }
    s.RechargeCoupon = coupon;
    // A failure with no endpoint to try must not show the code an earlier request left.
    s.LastErrorCode.clear();
    WalkPlan plan;
    plan.apiName = QStringLiteral("RECHARGE-COUPON");
    plan.defaultPath = QStringLiteral("/norvel/funding");
    plan.requiredNode = "//funding/balance";
    plan.listName = QStringLiteral("RECHARGE");
    plan.failedPrefix = QStringLiteral("Recharge(Coupon) API failed. (");
    plan.setCodes(5021);
    // A coupon whose request left here may have been used: sent again elsewhere it would only be refused.
    plan.retryAfterDelivery = false;
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.FundingUrls, plan);
    // An ending program gets neither a message nor a balance request.
    if (s.ShutdownRequested) {
        outcome.result = Result::Abandoned;
        return outcome;
    }
    // This case must come before the plain failure below, which would otherwise report a coupon
    // that may have been applied as refused.
    if (!walk.succeeded && walk.mayHaveBeenCarriedOut) {
        log.LogAlways(QStringLiteral("Recharge(Coupon): the request was sent and no answer came; not sent again"));
        outcome.result = Result::Unknown;
        outcome.message = QStringLiteral("The recharge was sent, but its answer did not arrive, so its result is "
                                         "not known yet. The balance shown is the latest; check it before you "
                                         "use the coupon again.");
        outcome.balance = m_balance.fetchBalance();
        return outcome;
    }
    if (!walk.succeeded) {
        log.LogDebug(QStringLiteral("----------------------RECHARGE FAILED-----------------------"));
        log.LogDebug(ActivityLog::separator());
        outcome.result = Result::Failed;
        outcome.message = QStringLiteral("Recharge failed (") + s.LastErrorCode + QStringLiteral(")\n") + walk.refusal;
        // The service may have applied a coupon whose answer was lost: the header shows what it says now.
        outcome.balance = m_balance.fetchBalance();
        return outcome;
    }
    log.LogDebug(QStringLiteral("---------------------RECHARGE SUCCESSFUL--------------------"));
    log.LogDebug(ActivityLog::separator());
    outcome.result = Result::Recharged;
    outcome.message = QStringLiteral("Account recharged successfully.");
    // The balance is read from the node the plan required, so a success needs no second balance
    // request.
    outcome.balance = XmlAnswer(walk.answer).text("//funding/balance");
    // A refresh is asked for only after the coupon was accepted.
    m_provisioning.RefreshProvisionIfDue();
    return outcome;
}
