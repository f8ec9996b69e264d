#pragma once

#include "api_context.h"

#include <QString>

class SignedApi;
struct ProcessState;

// Fetches and applies the client's run-time configuration from the provider.
class Provisioning final {
public:
    Provisioning(ApiContext &context, SignedApi &signedApi);

    // True when an answer was applied (or when there is no session yet); false when every endpoint failed
    // or the service refused. A failed answer changes nothing.
    bool provisionAPIZCall();
    // Provisions again when the provider's timestamps say the configuration is older than it allows.
    void RefreshProvisionIfDue();
    // Takes a well-formed answer into the process state and the settings.
    void apply(const class XmlAnswer &xml);

private:
    ApiContext &m_context;
    SignedApi &m_signedApi;
};

// The user setting that names the encryption server the line test found best; it comes first when provisioned.
inline QString PreferredEncryptionServerSetting()
{
    return QStringLiteral("PREFERRED_ENCRYPTION_SERVER");
}

// "LATEST", "OPTIONAL", "MANDATORY" or "ERROR" from the provisioned versions and the program's own.
QString ComputeUpgradePolicy(const ProcessState &state);
