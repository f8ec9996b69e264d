/*
 * Each method opens its own QSettings on m_filePath in INI format and drops it before returning,
 * so no state is kept between calls except the last name read.
 */
#include "settings_store.h"

#include <QSettings>

namespace {

QString userSettingsPath()
{
    // On Linux the native format is an INI file, so the same path also works with the IniFormat
    // used by every other method.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
                       QStringLiteral("Quorvane"));
    return settings.fileName();
}

} // namespace

SettingsStore::SettingsStore()
    : m_filePath(userSettingsPath())
{
}

SettingsStore::SettingsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString SettingsStore::ReadSetting(const QString &name)
{
    // The name is recorded before the read, so a failed read still reports which setting it was.
    m_lastNameRead = name;
    QSettings settings(m_filePath, QSettings::IniFormat);
    const QVariant value = settings.value(name);
    // A hand-edited value with commas and no quotes reads as a list; it is still one text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void SettingsStore::WriteSetting(const QString &name, const QString &value)
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setValue(name, value);
    // sync() puts the value on disk before the call returns, instead of waiting for the object to
    // be destroyed.
    settings.sync();
}

void SettingsStore::DeleteSetting(const QString &name)
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.remove(name);
    settings.sync();
}

bool SettingsStore::contains(const QString &name) const
{
    // This tells a missing setting from an empty one, which ReadSetting returns the same way.
    QSettings settings(m_filePath, QSettings::IniFormat);
    return settings.contains(name);
}
