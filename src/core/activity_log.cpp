/*
 * Writes time-stamped lines to one log file per day in a single folder, and renames the engine's
 * sip.log to a dated name once its day has passed. LogAlways and LogDebug both go through append,
 * which picks the file from the clock's date, so a run that crosses midnight starts a new file.
 * Only LogAlways may create the folder and the file. The clock is passed in, so the day and time
 * can be set from outside.
 */
#include "activity_log.h"

#include "file_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// The locale's long time format without the time-zone name, e.g. 3:04:05 PM or 15:04:05.
QString longTime(const QTime &time)
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the time-zone field; a format such as "h:mm:ss AP t" becomes
    // "h:mm:ss AP ", and the trim removes the trailing space.
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(time, format.trimmed());
}

} // namespace

ActivityLog::ActivityLog(QString folder, const QString &debugSetting, Clock clock)
    : m_folder(std::move(folder))
    , m_debugSetting(debugSetting)
    , m_clock(std::move(clock))
{
}

QString ActivityLog::separator()
{
    return QString(66, QLatin1Char('-'));
}

QString ActivityLog::dayFilePath(const QDate &day) const
{
    // Month, day and four-digit year with no separators.
    return m_folder + QLatin1Char('/') + day.toString(QStringLiteral("MMddyyyy")) + QStringLiteral(".log");
}

void ActivityLog::LogAlways(const QString &message) const
{
    append(message, true);
}

void ActivityLog::LogDebug(const QString &message) const
{
    // The setting is held by reference, so a change to it takes effect at the next call.
    if (m_debugSetting != QLatin1String("1"))
        return;
    append(message, false);
}

void ActivityLog::append(const QString &message, bool createFile) const
{
    const QDateTime now = m_clock();
    const QString path = dayFilePath(now.date());
    QIODevice::OpenMode mode = QIODevice::Append;
    if (createFile) {
        // The log tells what the user did and whom they called: for the user's eyes only.
        QDir().mkpath(m_folder);
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else {
        // ExistingOnly makes open fail when the day file is missing, so debug lines alone never
        // start a file.
        mode |= QIODevice::ExistingOnly;
    }
    QFile file(path);
    // Checked before open, because opening for append creates the file.
    const bool isNew = !file.exists();
    if (!file.open(mode))
        return;
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write((longTime(now.time()) + QLatin1Char(':') + message + QLatin1Char('\n')).toUtf8());
}

void ActivityLog::RotateSipLog() const
{
    if (!FileExistsInFolder(m_folder, QStringLiteral("sip.log")))
        return;
    const QString sipLog = m_folder + QStringLiteral("/sip.log");
    const QDate modified = QFileInfo(sipLog).lastModified().date();
    // A sip.log last changed today stays in place.
    if (modified == m_clock().date())
        return;
    // The name carries the day of the file's last change, in the same month, day, year form as the
    // day files.
    const QString target =
        m_folder + QStringLiteral("/SIP_") + modified.toString(QStringLiteral("MMddyyyy")) + QStringLiteral(".log");
    // QFile::rename never replaces an existing file, which is what keeps an earlier copy safe.
    if (!QFile::rename(sipLog, target))
        LogDebug(QStringLiteral("Error Moving Sip Log."));
}
