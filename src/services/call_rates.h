#pragma once

#include "api/api_context.h"

#include <QString>

#include <optional>

class Provisioning;
class SignedApi;

// What the provider says of the last finished call.
struct LastCallDetail {
    bool received = false;
    QString balance;
    std::optional<qint64> durationSeconds;
    std::optional<QString> cost;
    std::optional<QString> destinationName;
};

// The rate of the number being dialled and the detail of the call just ended, from the web API.
// The whole minutes a balance buys at a rate per minute, both as the service writes them ("34.74", "0.0100");
// empty when either is not a number, the balance is negative or the rate is not above zero.
QString MaxMinutesAt(const QString &balance, const QString &rate);

class CallRates final {
public:
    CallRates(ApiContext &context, SignedApi &signedApi, Provisioning &provisioning);

    // Fills RateText and DestinationName for DialledNumber; numbers beginning "11" are on the provider's own
    // network and need no request. RateLookupDone is set when the lookup ran to its end.
    void LookupDestinationRate();
    // The last call's cost, destination, duration and the new balance; received is false when no endpoint
    // gave them (LastErrorCode then says why).
    LastCallDetail GetLastCallDetail();

private:
    ApiContext &m_context;
    SignedApi &m_signedApi;
    Provisioning &m_provisioning;
};
