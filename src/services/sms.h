#pragma once

#include "api/api_context.h"

#include <QString>

#include <optional>

class BalanceService;
class SignedApi;

// Text messages at the account's expense: the price first, then, once the user agrees, the message.
class SmsService final {
public:
    struct Rate {
        bool received = false;
        QString rate;   // the price of one message as the service sent it; empty when none came
        QString status; // the status line after the lookup; empty when it went well
        bool abandoned = false;
    };
    struct Sending {
        bool sent = false;
        QString status;                 // "SMS Sent Successfully" or "SMS Failed " + code
        std::optional<QString> balance; // the balance after a sent message, when it came
        bool abandoned = false;
    };

    SmsService(ApiContext &context, SignedApi &signedApi, BalanceService &balance);

    // Why the texts cannot be sent ("Phone Number cannot be empty.", ...), or nothing.
    static std::optional<QString> missingText(const QString &destination, const QString &message);

    // The texts are kept as typed; the request encodes them.
    Rate rateFor(const QString &destination, const QString &message);
    void cancelled();
    Sending send();

private:
    ApiContext &m_context;
    SignedApi &m_signedApi;
    BalanceService &m_balance;
};
