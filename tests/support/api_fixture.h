#pragma once

#include "api/api_context.h"
#include "api/api_request.h"
#include "api/api_session.h"
#include "api/provisioning.h"
#include "api/signed_api.h"
#include "support/config_fixture.h"

// The API client as the program wires it, with debugging on and a settings file and log of its own.
struct ApiFixture : ConfigFixture {
    ApiRequester requester{state, log, deployment};
    ApiContext context{state, log, configuration, deployment, requester};
    ApiSession session{context};
    SignedApi signedApi{context, session};
    Provisioning provisioning{context, signedApi};

    ApiFixture()
    {
        state.DebugSetting = QStringLiteral("1");
        state.AppVersion = QStringLiteral("1.0.0");
        state.OsDescription = QStringLiteral("linux.6.1.0");
        state.UserAgent = QStringLiteral("quorvane winpc/1.0.0");
        state.Account = QStringLiteral("1001");
        state.Pin = QStringLiteral("1234");
        log.LogAlways(QStringLiteral("test start"));
    }
};
