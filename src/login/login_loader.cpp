/*
 * Runs the login window's load: it opens the API session and provisioning, then acts on the
 * computed upgrade policy. Login proceeds at once when no upgrade is offered. Otherwise the user
 * is asked whether to upgrade, and for a mandatory upgrade the question is repeated before the
 * program exits. Every window action goes through the host.
 */
#include "login_loader.h"

#include "api/api_session.h"
#include "api/provisioning.h"
#include "core/process_state.h"

namespace {

const QString visible = QStringLiteral("VIS");

QString upgradeOrLogin(ProcessState &state, LoginLoadHost &host)
{
    state.AppExiting = false;
    host.closeSplash();
    return host.showUpgradeWindow() ? QString() : visible;
}

} // namespace

QString RunLoginLoad(ProcessState &state, ApiSession &session, Provisioning &provisioning, LoginLoadHost &host)
{
    if (!session.OpenApiSession() || !provisioning.provisionAPIZCall()) {
        // A failure without a recorded code is reported as code 0; code 4444 gets its own text.
        if (state.LastErrorCode.isEmpty())
            state.LastErrorCode = QStringLiteral("0");
        host.notifyFailure(state.LastErrorCode == QLatin1String("4444")
                               ? QStringLiteral("Unable to contact server (4444)")
                               : QStringLiteral("Error loading configuration (") + state.LastErrorCode +
                                     QLatin1Char(')'));
        state.AppExiting = true;
        return {};
    }

    state.UpgradePolicy = ComputeUpgradePolicy(state);
    const bool optional = state.UpgradePolicy == QLatin1String("OPTIONAL");
    const bool mandatory = state.UpgradePolicy == QLatin1String("MANDATORY");
    // Any policy other than these two means no upgrade is offered.
    if (!optional && !mandatory) {
        state.AppExiting = false;
        host.closeSplash();
        return visible;
    }
    if (host.ask(QStringLiteral("A new version exists would you like to upgrade?")) == QLatin1String("Yes"))
        return upgradeOrLogin(state, host);
    if (optional) {
        host.closeSplash();
        return visible;
    }
    host.hideLoginWindow();
    // After the first No on a mandatory upgrade, the question is asked three more times; four Nos
    // in all set AppExiting.
    for (int round = 0; round < 3; ++round) {
        if (host.ask(QStringLiteral("Upgrade is required for the service to work.  Go back to the Upgrade Screen?")) ==
            QLatin1String("Yes"))
            return upgradeOrLogin(state, host);
    }
    state.AppExiting = true;
    host.closeSplash();
    return {};
}
