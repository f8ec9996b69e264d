#pragma once

#include "scrambler.h"

#include <QString>
#include <QStringList>

class ActivityLog;
class SecretStore;
class SettingsStore;
struct DeploymentConfig;
struct ProcessState;

// Loads every setting into the process state with its default, and keeps the saved credentials and the
// stored endpoint lists. Credentials and lists are stored scrambled; the PIN itself lives in the keyring.
class Configuration final {
public:
    Configuration(ProcessState &state, SettingsStore &store, const DeploymentConfig &deployment, SecretStore &secrets,
                  const ActivityLog &log);

    // False when a number setting is not a number or does not fit its width; the store's last name read
    // then names it. Fields read so far keep their new values; nothing stored is changed.
    bool LoadSettings();
    // Saves user name and PIN when the box is checked, forgets both otherwise.
    void SaveCredentials(bool savePassword);

    QString Scramble(const QString &text) const;
    QString Unscramble(const QString &text) const;
    // Endpoint lists are stored joined with "," and scrambled; an empty piece stays an entry.
    void WriteScrambledList(const QString &name, const QStringList &entries);
    QStringList ReadScrambledList(const QString &name);

    SettingsStore &store() { return m_store; }

    // The keyring entry that holds the saved PIN.
    static QString pinSecretName() { return QStringLiteral("PIN"); }

private:
    void loadPin();
    void migrateLegacyPassword();

    ProcessState &m_state;
    SettingsStore &m_store;
    const DeploymentConfig &m_deployment;
    SecretStore &m_secrets;
    const ActivityLog &m_log;
    Scrambler m_scrambler;
};
