/*
 * Prices and sends one text message. rateFor stores the destination and text in ProcessState and
 * walks the rate endpoints. send takes no texts and walks the send endpoints with the state as it
 * then stands. cancelled only logs that the user declined. Both walks judge each answer by its
 * api_code and accept only 200.
 */
#include "sms.h"

#include "balance.h"

#include "api/endpoint_walk.h"
#include "core/activity_log.h"
#include "core/process_state.h"

SmsService::SmsService(ApiContext &context, SignedApi &signedApi, BalanceService &balance)
    : m_context(context)
    , m_signedApi(signedApi)
    , m_balance(balance)
{
}

// The destination is checked first: with both empty the result is "Phone Number cannot be empty."
std::optional<QString> SmsService::missingText(const QString &destination, const QString &message)
{
    // A text of spaces is a text: only nothing at all is missing.
    if (destination.isEmpty())
        return QStringLiteral("Phone Number cannot be empty.");
    if (message.isEmpty())
        return QStringLiteral("Message cannot be empty.");
    return std::nullopt;
}

SmsService::Rate SmsService::rateFor(const QString &destination, const QString &message)
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    // Stored before the walk, which receives the whole context rather than the texts.
    s.SmsDestination = destination;
    s.SmsText = message;
    s.LastErrorCode.clear();
    WalkPlan plan;
    plan.apiName = QStringLiteral("SMSRATE");
    plan.defaultPath = QStringLiteral("/norvel/sms_rate");
    plan.requiredNode = "//rate";
    plan.listName = QStringLiteral("SMSRATE");
    plan.failedPrefix = QStringLiteral("Rate SMS API failed. (");
    plan.setCodes(5026);
    // Any code but 200, an empty one included, is logged, and the next endpoint is asked.
    plan.judge = [&log](const XmlAnswer &xml) {
        const QString code = xml.text("//api_code");
        if (code == QLatin1String("200"))
            return WalkVerdict::Accept;
        log.LogDebug(QStringLiteral("Retrieving SMS rate failed. Error Code ") + code);
        log.LogDebug(ActivityLog::separator());
        return WalkVerdict::TryNext;
    };
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.SmsRateUrls, plan);
    Rate rate;
    // Unlike the other methods this does not return early. An ending program still gets rate or
    // status filled in, with abandoned set alongside them.
    rate.abandoned = s.ShutdownRequested;
    if (walk.succeeded) {
        rate.received = true;
        rate.rate = XmlAnswer(walk.answer).text("//rate");
    } else {
        rate.status = QStringLiteral("Could not Retreive SMS Rate.");
        // The unable line is logged only when some endpoint left an error code; the status is set
        // either way.
        if (!s.LastErrorCode.isEmpty())
            log.LogDebug(QStringLiteral("---------------------UNABLE TO RATE SMS-------------------"));
    }
    return rate;
}

void SmsService::cancelled()
{
    m_context.log.LogDebug(QStringLiteral("---------------------USER CANCELED SEND SMS-------------------"));
}

SmsService::Sending SmsService::send()
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    s.LastErrorCode.clear();
    WalkPlan plan;
    plan.apiName = QStringLiteral("SMSSEND");
    plan.defaultPath = QStringLiteral("/norvel/sms_send");
    plan.requiredNode = "//api_code";
    plan.listName = QStringLiteral("SMSSEND");
    plan.failedPrefix = QStringLiteral("Send SMS API failed. (");
    plan.setCodes(5026);
    // Unlike the rate lookup, any code but 200 stops the walk, so a refused message is not offered
    // to another endpoint.
    plan.judge = [&log](const XmlAnswer &xml) {
        const QString code = xml.text("//api_code");
        if (code == QLatin1String("200"))
            return WalkVerdict::Accept;
        log.LogDebug(QStringLiteral("SMS failed. Error Code ") + code);
        log.LogDebug(ActivityLog::separator());
        return WalkVerdict::Stop;
    };
    // A message whose request left here may have been delivered: it is not sent again elsewhere.
    plan.retryAfterDelivery = false;
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.SmsSendUrls, plan);
    Sending sending;
    if (s.ShutdownRequested) {
        sending.abandoned = true;
        return sending;
    }
    if (walk.succeeded) {
        sending.sent = true;
        sending.status = QStringLiteral("SMS Sent Successfully");
        // The balance is fetched only after a sent message; a failure leaves it unset.
        sending.balance = m_balance.fetchBalance();
    } else {
        // With no error code recorded, the status is "SMS Failed " with a trailing space.
        sending.status = QStringLiteral("SMS Failed ") + s.LastErrorCode;
        if (!s.LastErrorCode.isEmpty())
            log.LogDebug(QStringLiteral("---------------------UNABLE TO SEND SMS-------------------"));
    }
    log.LogDebug(ActivityLog::separator());
    return sending;
}
