#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The daily activity log: one plain-text file per calendar day in the program folder. Logging never fails
// towards its caller; a line that cannot be written is lost.
class ActivityLog final {
public:
    using Clock = std::function<QDateTime()>;

    // debugSetting is read at every LogDebug call: lines are written only while it is "1".
    ActivityLog(QString folder, const QString &debugSetting, Clock clock = &QDateTime::currentDateTime);

    // Appends one line, creating the day file when it does not exist.
    void LogAlways(const QString &message) const;
    // Appends one line when debugging is on and the day file exists; never creates the file.
    void LogDebug(const QString &message) const;
    // Moves the engine's "sip.log" aside when it was last modified on an earlier day.
    void RotateSipLog() const;

    QString dayFilePath(const QDate &day) const;
    const QString &folder() const { return m_folder; }

    // The separator that closes a block of failure lines: 66 dashes.
    static QString separator();

private:
    void append(const QString &message, bool createFile) const;

    QString m_folder;
    const QString &m_debugSetting;
    Clock m_clock;
};
