/*
 * Builds a DeploymentConfig from the Deployment group of a settings source, either the
 * system-scope native settings or a given INI file, both through read. Every value is taken as
 * text, and each flag is on only when its text is exactly "1". The provider host list then yields
 * the default provisioning and authentication endpoint lists, one URL per host.
 */
#include "deployment_config.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

DeploymentConfig read(QSettings &settings)
{
    settings.beginGroup(QStringLiteral("Deployment"));
    const auto text = [&settings](const char *name) {
        const QVariant value = settings.value(QLatin1String(name));
        // An unquoted value with commas comes back as a list; it is still one text.
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString();
    };
    DeploymentConfig config;
    config.ScramblerKey = text("SCRAMBLER_KEY");
    config.AlphabetA = text("SCRAMBLER_ALPHABET_A");
    config.AlphabetB = text("SCRAMBLER_ALPHABET_B");
    // The hosts split on commas with empty pieces dropped, so "a,,b" gives two hosts, and an
    // absent key gives none.
    config.ProviderHosts = text("PROVIDER_HOSTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    config.ApiPassword = text("API_PASSWORD");
    config.DefaultEncryptionKey = text("ENCRYPTION_KEY");
    config.HandshakeKey = text("HANDSHAKE_KEY");
    config.EncryptionServerKey = text("ENCRYPTION_SERVER_KEY");
    config.SmsSenderNumber = text("SMS_SENDER");
    config.DebugSwitchPrefix = text("DEBUG_SWITCH_PREFIX");
    config.DebugSwitchCode = text("DEBUG_SWITCH_CODE");
    config.TermsOfUseUrl = text("TERMS_OF_USE_URL");
    config.ExtraCaFile = text("CA_FILE");
    // A relative CA file lies beside the deployment file.
    if (!config.ExtraCaFile.isEmpty() && QFileInfo(config.ExtraCaFile).isRelative())
        config.ExtraCaFile = QFileInfo(settings.fileName()).dir().filePath(config.ExtraCaFile);
    config.InstallerPublicKey = text("INSTALLER_PUBLIC_KEY");
    config.DigestVariant = text("DIGEST_VARIANT");
    config.EchoTestNumber = text("ECHO_TEST_NUMBER");
    // Any other text, "true" and "yes" included, leaves the flag off.
    config.ShowRegistration = text("SHOW_REGISTRATION") == QLatin1String("1");
    config.ShowLocalAgents = text("SHOW_LOCAL_AGENTS") == QLatin1String("1");
    config.ShowMaxMinutes = text("SHOW_MAX_MINUTES") == QLatin1String("1");
    config.OpenFundsOnNoCredit = text("OPEN_FUNDS_ON_NO_CREDIT") == QLatin1String("1");
    config.ShowContacts = text("SHOW_CONTACTS") == QLatin1String("1");
    settings.endGroup();
    return config;
}

} // namespace

QStringList DeploymentConfig::defaultProvisionUrls() const
{
    QStringList urls;
    // URLs follow the host order; with no hosts the list is empty, and LoadSettings then has no
    // endpoints to fall back on.
    for (const QString &host : ProviderHosts)
        urls << QStringLiteral("https://") + host + QStringLiteral("/norvel/provision?");
    return urls;
}

QStringList DeploymentConfig::defaultAuthUrls() const
{
    QStringList urls;
    for (const QString &host : ProviderHosts)
        urls << QStringLiteral("https://") + host + QStringLiteral("/auth");
    return urls;
}

DeploymentConfig DeploymentConfig::load()
{
    QSettings settings(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Quorvane"),
                       QStringLiteral("Quorvane"));
    return read(settings);
}

DeploymentConfig DeploymentConfig::loadFromFile(const QString &path)
{
    // The INI path is read as given, with no fallback to the system-scope file.
    QSettings settings(path, QSettings::IniFormat);
    return read(settings);
}
