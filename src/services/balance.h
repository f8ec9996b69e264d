#pragma once

#include "api/api_context.h"

#include <QString>

#include <optional>

class SignedApi;

// The account's balance from the web API.
class BalanceService final {
public:
    BalanceService(ApiContext &context, SignedApi &signedApi);

    // The balance exactly as the service sends it, or "Error (" + code + ")" when no endpoint gave one.
    QString fetchBalanceText();
    // The balance as the service sends it, or nothing when no endpoint gave one.
    std::optional<QString> fetchBalance();

private:
    ApiContext &m_context;
    SignedApi &m_signedApi;
};
