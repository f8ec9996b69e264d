#pragma once

#include <QString>
#include <QStringList>

// Constants of the deployment, read from the system-scope settings file (never from the user's).
struct DeploymentConfig {
    QString ScramblerKey;
    QString AlphabetA;
    QString AlphabetB;
    QStringList ProviderHosts;
    QString ApiPassword;
    QString DefaultEncryptionKey;
    QString HandshakeKey;
    // The encryption servers' public key (64 hexadecimal digits): the program talks to no server without its
    // secret half.
    QString EncryptionServerKey;
    QString SmsSenderNumber;
    QString DebugSwitchPrefix;
    QString DebugSwitchCode;
    QString TermsOfUseUrl;
    QString ExtraCaFile;
    QString InstallerPublicKey;
    QString DigestVariant;
    // The provider's echo number, which the line test calls; empty when the provider has none.
    QString EchoTestNumber;
    // Whether this provider offers sign-up and local agents in the program (off unless the file turns them on).
    bool ShowRegistration = false;
    bool ShowLocalAgents = false;
    // Whether the dial pad shows the whole minutes the balance buys at the looked-up rate ("Max Mins: ").
    bool ShowMaxMinutes = false;
    // Whether a call refused for lack of credit opens Add Funds, and a recharge then offers the call again.
    bool OpenFundsOnNoCredit = false;
    // Whether the Contacts tab is an address book (else "Coming Soon", and the SMS tab's contacts list hidden).
    bool ShowContacts = false;

    // The three default provisioning and authentication endpoint lists, on the provider hosts.
    QStringList defaultProvisionUrls() const;
    QStringList defaultAuthUrls() const;

    // Reads the file that XDG_CONFIG_DIRS (default /etc/xdg) names: Quorvane/Quorvane.conf.
    static DeploymentConfig load();
    static DeploymentConfig loadFromFile(const QString &path);
};
