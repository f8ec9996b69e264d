/*
 * Reads each setting from the settings store into the shared process state, filling in defaults,
 * and stores the saved credentials and endpoint lists. Number settings pass through readNumber, so
 * a malformed value stops LoadSettings early; text settings are taken as stored. Scrambling uses
 * one Scrambler built from the deployment's two alphabets, with the deployment key passed on every
 * call. The old scrambled PIN is moved into the secret store before loadPin runs, so a PIN found
 * there is not read again from the keyring. SaveCredentials writes or forgets the user, the PIN
 * and the remember flag together.
 */
#include "configuration.h"

#include "activity_log.h"
#include "deployment_config.h"
#include "process_state.h"
#include "secret_store.h"
#include "settings_store.h"
#include "timeouts.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// A number setting as the given integer type; empty gives the default, anything else that is not a whole
// number of that width gives no value.
template <typename Int> std::optional<Int> readNumber(SettingsStore &store, const char *name, Int fallback)
{
    // Blanks around the number are ignored, so " 3000 " reads as 3000.
    const QString text = store.ReadSetting(QLatin1String(name)).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // toLongLong rejects fractions and other text; the range check keeps, for example, 40000 out
    // of a qint16 (at most 32767) instead of letting the cast wrap it.
    if (!ok || value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        return std::nullopt;
    return static_cast<Int>(value);
}

} // namespace

Configuration::Configuration(ProcessState &state, SettingsStore &store, const DeploymentConfig &deployment,
                             SecretStore &secrets, const ActivityLog &log)
    : m_state(state)
    , m_store(store)
    , m_deployment(deployment)
    , m_secrets(secrets)
    , m_log(log)
    , m_scrambler(deployment.AlphabetA, deployment.AlphabetB)
{
}

QString Configuration::Scramble(const QString &text) const
{
    return m_scrambler.Scramble(text, m_deployment.ScramblerKey);
}

QString Configuration::Unscramble(const QString &text) const
{
    return m_scrambler.Unscramble(text, m_deployment.ScramblerKey);
}

void Configuration::WriteScrambledList(const QString &name, const QStringList &entries)
{
    // Entries are joined before scrambling; ReadScrambledList undoes the two steps in reverse
    // order.
    m_store.WriteSetting(name, Scramble(entries.join(QLatin1Char(','))));
}

QStringList Configuration::ReadScrambledList(const QString &name)
{
    const QString text = Unscramble(m_store.ReadSetting(name));
    // Empty text gives an empty list rather than one empty entry, which LoadSettings takes as the
    // sign to use the deployment's defaults.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char(','));
}

bool Configuration::LoadSettings()
{
    ProcessState &s = m_state;
    s.DebugSetting = m_store.ReadSetting(QStringLiteral("DEBUG"));
    // An empty DEBUG is written back as "0", so the setting exists in the store after the first
    // load.
    if (s.DebugSetting.isEmpty()) {
        s.DebugSetting = QStringLiteral("0");
        m_store.WriteSetting(QStringLiteral("DEBUG"), s.DebugSetting);
    }
    s.ProvisionMode = m_store.ReadSetting(QStringLiteral("MODE"));

    const auto connectTimeout = readNumber<qint32>(m_store, "CONNECT_TIMEOUT", 2000);
    if (!connectTimeout)
        return false;
    // A value that parses but that IsUsableTimeout refuses falls back to the default instead of
    // failing the load.
    s.ConnectTimeout = IsUsableTimeout(*connectTimeout) ? *connectTimeout : 2000;
    const auto receiveTimeout = readNumber<qint32>(m_store, "RECEIVE_TIMEOUT", 4000);
    if (!receiveTimeout)
        return false;
    s.ReceiveTimeout = IsUsableTimeout(*receiveTimeout) ? *receiveTimeout : 4000;

    s.TimeZoneSetting = m_store.ReadSetting(QStringLiteral("TIME_ZONE"));
    const auto speaker = readNumber<qint16>(m_store, "SPK_LEVEL", 50);
    if (!speaker)
        return false;
    // A level beyond 0-100 (a hand-edited "150") would amplify or wrap: it is kept within the scale.
    s.SpeakerLevel = std::clamp<qint16>(*speaker, 0, 100);
    const auto mic = readNumber<qint16>(m_store, "MIC_LEVEL", 50);
    if (!mic)
        return false;
    s.MicLevel = std::clamp<qint16>(*mic, 0, 100);
    // The flag is set only after all four number settings have parsed; nothing after this point
    // can make the load fail.
    s.SettingsLoaded = true;

    // The ports are fixed values, not read from the store.
    s.RtpPortStart = 22004;
    s.SipClientPort = 4002;

    s.AudioWizardState = m_store.ReadSetting(QStringLiteral("AUDIO_WIZARD"));
    s.AudioPlaybackName = m_store.ReadSetting(QStringLiteral("AUDIO_PLAYBACK_NAME"));
    s.AudioPlaybackId = m_store.ReadSetting(QStringLiteral("AUDIO_PLAYBACK_ID"));
    s.AudioRecordingName = m_store.ReadSetting(QStringLiteral("AUDIO_RECORDING_NAME"));
    s.AudioRecordingId = m_store.ReadSetting(QStringLiteral("AUDIO_RECORDING_ID"));

    s.Account = Unscramble(m_store.ReadSetting(QStringLiteral("USER_ID")));
    migrateLegacyPassword();

    s.ProvisionUrls = ReadScrambledList(QStringLiteral("PROVISIONURLS"));
    // A list never written, or one that unscrambles to empty, falls back to the deployment's
    // provider hosts.
    if (s.ProvisionUrls.isEmpty())
        s.ProvisionUrls = m_deployment.defaultProvisionUrls();
    s.AuthUrls = ReadScrambledList(QStringLiteral("AUTHURLS"));
    if (s.AuthUrls.isEmpty())
        s.AuthUrls = m_deployment.defaultAuthUrls();

    s.RememberSetting = m_store.ReadSetting(QStringLiteral("REMEMBER"));
    // This runs after migrateLegacyPassword and after REMEMBER is read: a PIN already taken from
    // the old setting is kept, and the keyring is asked only when REMEMBER is "1".
    loadPin();
    return true;
}

// Older versions kept the PIN scrambled in the settings; it moves into the keyring. Without a keyring it
// stays where it is, so that nothing is lost, and serves this run.
void Configuration::migrateLegacyPassword()
{
    const QString legacy = m_store.ReadSetting(QStringLiteral("PASSWORD"));
    if (legacy.isEmpty())
        return;
    // The unscrambled PIN serves this run even when the keyring write below fails.
    m_state.Pin = Unscramble(legacy);
    QString error;
    if (m_secrets.writeSecret(pinSecretName(), m_state.Pin, error)) {
        // The old setting is removed only once the keyring holds the PIN.
        m_store.DeleteSetting(QStringLiteral("PASSWORD"));
        m_log.LogDebug(QStringLiteral("Saved PIN moved into the keyring."));
    } else {
        m_log.LogDebug(QStringLiteral("Saved PIN not moved: no keyring available (") + error + QLatin1Char(')'));
    }
}

void Configuration::loadPin()
{
    // REMEMBER must be exactly "1"; any other text, or a PIN already set, skips the keyring.
    if (m_state.RememberSetting != QLatin1String("1") || !m_state.Pin.isEmpty())
        return;
    QString error;
    // A missing entry comes back with an empty error and is passed over silently; only a reported
    // keyring error is logged.
    if (const auto pin = m_secrets.readSecret(pinSecretName(), error))
        m_state.Pin = *pin;
    else if (!error.isEmpty())
        m_log.LogDebug(QStringLiteral("Saved PIN not read: no keyring available (") + error + QLatin1Char(')'));
}

void Configuration::SaveCredentials(bool savePassword)
{
    QString error;
    if (savePassword) {
        m_store.WriteSetting(QStringLiteral("USER_ID"), Scramble(m_state.Account));
        // An older version's PIN goes whatever happens: kept beside a new one that could not be saved, it would
        // come back at the next start.
        m_store.DeleteSetting(QStringLiteral("PASSWORD"));
        if (!m_secrets.writeSecret(pinSecretName(), m_state.Pin, error))
            m_log.LogDebug(QStringLiteral("PIN not saved: no keyring available (") + error + QLatin1Char(')'));
        // REMEMBER is set even when the keyring write failed, so the next start still asks the
        // keyring for the PIN.
        m_store.WriteSetting(QStringLiteral("REMEMBER"), QStringLiteral("1"));
        m_state.RememberSetting = QStringLiteral("1");
        return;
    }
    // Forgetting removes all three settings and the keyring entry; a failed keyring delete is only
    // logged, and RememberSetting is cleared either way.
    m_store.DeleteSetting(QStringLiteral("USER_ID"));
    m_store.DeleteSetting(QStringLiteral("PASSWORD"));
    m_store.DeleteSetting(QStringLiteral("REMEMBER"));
    if (!m_secrets.deleteSecret(pinSecretName(), error))
        m_log.LogDebug(QStringLiteral("Saved PIN not removed: no keyring available (") + error + QLatin1Char(')'));
    m_state.RememberSetting.clear();
}
