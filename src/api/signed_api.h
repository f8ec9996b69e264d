#pragma once

#include "api_context.h"

#include <QString>

class ApiSession;

// Signs and sends the named requests of the web API, answering the service's challenges by signing again
// (stale nonce) or by renewing the session (expired).
class SignedApi final {
public:
    // A request meets at most this many challenges in a row; then it ends as a blank answer.
    static constexpr int MaxChallenges = 3;

    SignedApi(ApiContext &context, ApiSession &session);

    // Sets Ha2 from the URL's path, or from the default path when the URL has none.
    void SetRequestHa2(const QString &url, const QString &defaultPath);
    // The answer, "ERROR" when the exchange failed, or empty when the answer was empty or the session could
    // not be renewed.
    QString SignedApiCall(const QString &url, const QString &apiName);

    // The full request URL of the named request, signed with the current counters.
    QString requestUrl(const QString &url, const QString &apiName) const;

private:
    ApiContext &m_context;
    ApiSession &m_session;
};
