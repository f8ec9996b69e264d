#pragma once

#include <QString>

// The user's settings: named text values in one per-user file. Each call opens and closes the store, so a
// value is on disk when the call returns.
class SettingsStore final {
public:
    // The per-user file: $XDG_CONFIG_HOME/Quorvane/Quorvane.conf.
    SettingsStore();
    explicit SettingsStore(QString filePath);

    // Empty when the value is missing or unreadable. Remembers the name for the failure report.
    QString ReadSetting(const QString &name);
    // Failed writes and deletes are silent.
    void WriteSetting(const QString &name, const QString &value);
    void DeleteSetting(const QString &name);
    bool contains(const QString &name) const;

    const QString &lastNameRead() const { return m_lastNameRead; }
    const QString &filePath() const { return m_filePath; }

private:
    QString m_filePath;
    QString m_lastNameRead;
};
