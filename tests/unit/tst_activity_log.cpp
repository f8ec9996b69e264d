/*
 * Tests of ActivityLog, the program's day-by-day log file writer. Each test builds a log over a
 * temporary folder, with a debug switch string that the test keeps and changes later; some tests
 * also pass a clock function, which fixes the day and time the log sees. The tests cover the line
 * format and the day file's name and permissions, when debug lines are kept, the change of day at
 * midnight, a folder that cannot be made, and moving the SIP engine's log aside.
 */
#include "core/activity_log.h"
#include "support/test_home.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A file that cannot be opened reads as an empty string, so the later "does not contain" checks
// also pass when the file does not exist at all.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestActivityLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linesHaveTheDayFileAndFormat()
    {
        QTemporaryDir dir;
        // The log is expected to see later changes to this string:
        // debugLinesNeedTheSwitchAndAnExistingFile changes it after the log is built.
        QString debug = QStringLiteral("0");
        const QDateTime at(QDate(2025, 12, 11), QTime(15, 4, 5));
        ActivityLog log(dir.path(), debug, [at] { return at; });
        // The day file is named month, day, year: December 11th, 2025 gives 12112025, not
        // 11122025.
        QCOMPARE(log.dayFilePath(at.date()), dir.path() + QStringLiteral("/12112025.log"));
        log.LogAlways(QStringLiteral("hello"));
        log.LogAlways(QStringLiteral("two\nlines"));
        const QString text = readAll(dir.path() + QStringLiteral("/12112025.log"));
        // Each line starts with a stamp that holds the clock's ":04:05" and ends at a colon, and
        // both lines share that stamp through the back-reference. An embedded newline is written
        // as it is, so "lines" follows on a line of its own with no stamp, and the text ends with
        // a single newline.
        const QRegularExpression format(QStringLiteral("^(\\S[^:]*:04:05[^:]*):hello\\n\\1:two\\nlines\\n$"));
        QVERIFY2(format.match(text).hasMatch(), qPrintable(text));
        QVERIFY(!text.contains(QLatin1Char('\r')));
        QCOMPARE(ActivityLog::separator(), QString(66, QLatin1Char('-')));
        // For the user's eyes only.
        QCOMPARE(QFileInfo(dir.path()).permissions() & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The day file itself: read and write for the owner, no execute bit, and no bits for group
        // or others.
        QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/12112025.log")).permissions() & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // LogDebug writes only when the switch is exactly "1" and the day's file already exists; it
    // never creates the file itself. "yes" turns debug lines off again.
    void debugLinesNeedTheSwitchAndAnExistingFile()
    {
        QTemporaryDir dir;
        QString debug = QStringLiteral("0");
        ActivityLog log(dir.path(), debug);
        const QString path = log.dayFilePath(QDate::currentDate());
        log.LogDebug(QStringLiteral("dropped, no file"));
        QVERIFY(!QFile::exists(path));
        debug = QStringLiteral("1");
        log.LogDebug(QStringLiteral("dropped, still no file"));
        QVERIFY(!QFile::exists(path));
        log.LogAlways(QStringLiteral("start"));
        log.LogDebug(QStringLiteral("kept"));
        debug = QStringLiteral("yes");
        log.LogDebug(QStringLiteral("dropped, switch not 1"));
        const QString text = readAll(path);
        QVERIFY(text.contains(QStringLiteral(":start\n")));
        QVERIFY(text.contains(QStringLiteral(":kept\n")));
        QVERIFY(!text.contains(QStringLiteral("dropped")));
    }

    void debugLinesAfterMidnightWaitForTheNewDaysFile()
    {
        QTemporaryDir dir;
        QString debug = QStringLiteral("1");
        // One second before midnight: adding two seconds moves the clock to 00:00:01 on March 2nd,
        // which is a new day file.
        QDateTime now(QDate(2026, 3, 1), QTime(23, 59, 59));
        ActivityLog log(dir.path(), debug, [&now] { return now; });
        log.LogAlways(QStringLiteral("start"));
        now = now.addSecs(2);
        log.LogDebug(QStringLiteral("lost"));
        // The debug line goes neither to the new day's file, which no log line has made yet, nor
        // to yesterday's file.
        QVERIFY(!QFile::exists(log.dayFilePath(now.date())));
        log.LogAlways(QStringLiteral("new day"));
        log.LogDebug(QStringLiteral("kept"));
        QVERIFY(readAll(log.dayFilePath(now.date())).endsWith(QStringLiteral(":kept\n")));
        QVERIFY(!readAll(log.dayFilePath(QDate(2026, 3, 1))).contains(QStringLiteral("lost")));
    }

    void anUnwritableFolderNeverFailsTheCaller()
    {
        QTemporaryDir dir;
        // A plain file stands where a folder of the log path has to be, so the log folder can
        // never be created while the file is there.
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString debug = QStringLiteral("1");
        const QString folder = blocker + QStringLiteral("/logs");
        ActivityLog log(folder, debug);
        QVERIFY_THROWS_NO_EXCEPTION(log.LogAlways(QStringLiteral("lost")));
        QVERIFY_THROWS_NO_EXCEPTION(log.LogDebug(QStringLiteral("lost")));
        QVERIFY_THROWS_NO_EXCEPTION(log.RotateSipLog());
        // Nothing was written anywhere else instead.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("not-a-folder")});
        // The log did not write into the file that blocks its path.
        QCOMPARE(QFileInfo(blocker).size(), 0);
        // Once the folder can be had, logging goes on, and what was lost stays lost.
        QVERIFY(QFile::remove(blocker));
        QVERIFY(QDir().mkpath(folder));
        log.LogAlways(QStringLiteral("back"));
        const QString text = readAll(log.dayFilePath(QDate::currentDate()));
        QVERIFY(text.endsWith(QStringLiteral(":back\n")));
        QVERIFY(!text.contains(QStringLiteral("lost")));
    }

    // The SIP engine's sip.log, in the log folder, is renamed SIP_ followed by its modification
    // date, and only when that date is before the clock's day.
    void sipLogMovesAsideOnceADay()
    {
        QTemporaryDir dir;
        QString debug = QStringLiteral("1");
        const QDateTime now(QDate(2026, 5, 20), QTime(10, 0));
        ActivityLog log(dir.path(), debug, [now] { return now; });
        log.LogAlways(QStringLiteral("start"));
        const QString sipLog = dir.filePath(QStringLiteral("sip.log"));
        const auto writeSipLog = [&sipLog](const QDateTime &modified) {
            QFile file(sipLog);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("engine trace\n");
            file.flush();
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        };

        // Modified an hour earlier on the same day: the file stays where it is.
        writeSipLog(now.addSecs(-3600));
        log.RotateSipLog();
        QVERIFY(QFile::exists(sipLog));

        // Modified on May 18th: the file moves to SIP_05182026.log with its content unchanged.
        writeSipLog(QDateTime(QDate(2026, 5, 18), QTime(9, 0)));
        log.RotateSipLog();
        QVERIFY(!QFile::exists(sipLog));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("SIP_05182026.log"))), QStringLiteral("engine trace\n"));

        // The name is taken: the move fails, is reported, and both files stay.
        writeSipLog(QDateTime(QDate(2026, 5, 18), QTime(11, 0)));
        log.RotateSipLog();
        QVERIFY(QFile::exists(sipLog));
        // The failed move shows up as an error line in the day's own log.
        QVERIFY(readAll(log.dayFilePath(now.date())).contains(QStringLiteral(":Error Moving Sip Log.\n")));
    }
};

QV_TEST_MAIN(TestActivityLog)
#include "tst_activity_log.moc"
