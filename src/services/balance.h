#pragma once

#include "api/api_context.h"

#include <QString>

class SignedApi;

// The account's balance from the web API.
class BalanceService final {
public:
    BalanceService(ApiContext &context, SignedApi &signedApi);

    // The balance exactly as the service sends it, or "Error (" + code + ")" when no endpoint gave one.
    QString fetchBalanceText();

private:
    ApiContext &m_context;
    SignedApi &m_signedApi;
};
