#pragma once

#include "api_context.h"

#include <QString>

// The API session: the two-step exchange that yields nonce, realm and session id, its renewal, and the
// counters and digest response of every signed request.
class ApiSession final {
public:
    // The user name of the API's digest and the user of the exchange's queries.
    static constexpr char ApiUserName[] = "dirovavorezur";
    static constexpr char ExchangeUser[] = "norveltelecom";

    explicit ApiSession(ApiContext &context);

    // The initial exchange over the authentication list; on failure LastErrorCode holds the code.
    bool OpenApiSession();
    // A new AUTH-2 with the nonce of the challenge just stored in Nonce.
    bool RenewApiSession();

    // NonceCount + 1 (or restart at 1), new NonceCountText and Cnonce.
    void counterStep(bool restart = false);
    // The digest response over the current nonce, counters and the given Ha2.
    QString digestResponse(const QString &ha2) const;
    QString digest(const QString &text) const;

private:
    QString exchangeQuery(const QString &url) const;

    ApiContext &m_context;
};
