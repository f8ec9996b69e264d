#pragma once

#include "api/xml_answer.h"
#include "support/api_fixture.h"
#include "support/local_provider.h"

// The provider as an account holder sees it through the web API: what it knows of the last call and the
// balance (it prices calls when asked).
inline XmlAnswer LastCallOf(LocalProvider &provider, const QString &account = QStringLiteral("1001"),
                            const QString &pin = QStringLiteral("1234"))
{
    ApiFixture api;
    api.state.Account = account;
    api.state.Pin = pin;
    api.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
    if (!api.session.OpenApiSession())
        return XmlAnswer(QString());
    const QString lastCall = provider.url(0, QStringLiteral("/norvel/last_call"));
    api.signedApi.SetRequestHa2(lastCall, QStringLiteral("/norvel/last_call"));
    return XmlAnswer(api.signedApi.SignedApiCall(lastCall, QStringLiteral("LASTCALLDETAIL")));
}
