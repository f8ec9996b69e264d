#pragma once

#include "api/api_context.h"

#include <QString>

#include <optional>

class BalanceService;
class Provisioning;
class SignedApi;

// What a recharge came to, for the Add Funds tab to show.
struct RechargeOutcome {
    enum class Result {
        NoCoupon,  // nothing but spaces was typed: no request was made
        Recharged, // the coupon was accepted
        Failed,    // no endpoint accepted it
        Unknown,   // the request may have reached the service, and no answer came: it is not repeated
        Abandoned, // the program is ending: nothing is to be shown
    };
    Result result = Result::NoCoupon;
    QString message;                // the text of the message box
    std::optional<QString> balance; // the balance to show in the header, when one is known
};

// Adds the value of a prepaid coupon to the account.
class RechargeService final {
public:
    RechargeService(ApiContext &context, SignedApi &signedApi, Provisioning &provisioning, BalanceService &balance);

    // The coupon as typed; spaces around it are not sent.
    RechargeOutcome recharge(const QString &coupon);

private:
    ApiContext &m_context;
    SignedApi &m_signedApi;
    Provisioning &m_provisioning;
    BalanceService &m_balance;
};
