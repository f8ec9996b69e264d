/*
 * Builds small installers and runs them as child processes against temporary data and home
 * folders, then checks which files land on disk, with which modes, and what the installer prints
 * and returns. An installer comes either from the pack tool named in the environment or is
 * assembled by hand: the stub's bytes, then a payload of an encoded version and its entries, then
 * a trailer giving the payload offset and entry count. The tests expect exit code 0 for success, 1
 * for a damaged package or failed write, and 2 for wrong arguments.
 */
#include "installer/package_format.h"
#include "support/test_home.h"

#include <QDirIterator>
#include <QProcess>

#include <sys/stat.h>

namespace {

// An exitCode of -1 marks a child that timed out or did not exit normally, so it never matches the
// 0, 1 or 2 the tests compare against.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Result run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.readAllStandardOutput(), process.readAllStandardError()};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Copies this process's environment and points XDG_DATA_HOME at a temporary folder, so nothing is
// installed into the real one.
QProcessEnvironment withDataHome(const QString &dataHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return environment;
}

QString packTool()
{
    return qEnvironmentVariable("QUORVANE_PACK");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file compares equal to an empty
    // QByteArray.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the bytes to path, creating parent folders, and returns the path, or an empty string if
// opening or a full write fails. The mode ends up 0644, or 0755 when executable is set.
QString writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther |
                        (executable ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                    : QFileDevice::Permissions()));
    return path;
}

unsigned modeOf(const QString &path)
{
    struct stat info {};
    // Masking with 07777 keeps the setuid, setgid and sticky bits along with the permissions, so a
    // 04755 file would not compare equal to 0755; a failed stat gives 0.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Every file below the folder, relative to it and sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Only files are listed, hidden ones included, so the comparisons catch stray temporary files
    // but not folders left empty.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

bool isEmptyFolder(const QString &folder)
{
    // Hidden entries and folders count, so even an empty folder created by the installer makes
    // this false.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

std::string entry(std::string_view path, std::uint32_t mode, std::string_view bytes)
{
    // The header records bytes.size(); a test that wants a size that does not match builds the
    // header itself and appends other bytes.
    return package::encodeEntryHeader(path, mode, bytes.size()) + std::string(bytes);
}

const QByteArray &stubBytes()
{
    static const QByteArray stub = fileBytes(qEnvironmentVariable("QUORVANE_INSTALLER_STUB"));
    return stub;
}

// A package written by hand: the stub, the payload and the trailer (by default, the right offset).
QByteArray handMade(const std::string &payload, package::Trailer trailer)
{
    return stubBytes() + QByteArray::fromStdString(payload + package::encodeTrailer(trailer));
}

QByteArray handMade(const std::string &payload, std::uint64_t entryCount)
{
    // The right offset is the stub's size, because the payload starts immediately after the stub
    // bytes.
    return handMade(payload, {static_cast<std::uint64_t>(stubBytes().size()), entryCount});
}

// Packs with the pack tool; the sources are written beside the package from (entry, bytes, executable).
struct Source {
    QString entry;
    QByteArray bytes;
    bool executable = false;
};

QString pack(const QTemporaryDir &dir, const QString &name, const QString &version, const QList<Source> &sources)
{
    QStringList arguments = {QStringLiteral("--stub"),    qEnvironmentVariable("QUORVANE_INSTALLER_STUB"),
                             QStringLiteral("--version"), version,
                             QStringLiteral("--output"),  dir.filePath(name)};
    for (const Source &source : sources) {
        // Each source is written to name.src/entry beside the output, so the entry path also fixes
        // where its source lives; it is passed on as entry=path.
        const QString path =
            writeFile(dir.filePath(name + QStringLiteral(".src/") + source.entry), source.bytes, source.executable);
        arguments << source.entry + QLatin1Char('=') + path;
    }
    const Result result = run(packTool(), arguments, QProcessEnvironment::systemEnvironment());
    if (result.exitCode != 0)
        qWarning().noquote() << result.err;
    // On failure the tool's error output is logged and an empty path is returned, which each
    // caller turns into a failed QVERIFY.
    return result.exitCode == 0 ? dir.filePath(name) : QString();
}

// A started program that writes what it was given: argument count, standard input, session and process.
const QByteArray MarkerScript = "#!/bin/sh\n"
                                "echo \"$# $(readlink /proc/$$/fd/0) $(cut -d' ' -f6 /proc/$$/stat) $$\" > \"$0.tmp\"\n"
                                "mv \"$0.tmp\" \"$(dirname \"$0\")/started\"\n";

} // namespace

class TestInstallerPackage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void installsSilentlyAndStartsTheProgram()
    {
        QTemporaryDir dir;
        QTemporaryDir data;
        const QByteArray icon("\x89PNG\r\n\x1a\n-not-really-an-image", 28);
        // The desktop file carries the @PROGRAM_DIR@ placeholder, which the installer must replace
        // with the absolute program folder, as the comparison below shows.
        const QString installer =
            pack(dir, QStringLiteral("installer"), QStringLiteral("1.0.1"),
                 {{QStringLiteral("program/quorvane"), MarkerScript, true},
                  {QStringLiteral("applications/quorvane.desktop"),
                   "[Desktop Entry]\nExec=@PROGRAM_DIR@/quorvane\nIcon=@PROGRAM_DIR@/quorvane.png\n"},
                  {QStringLiteral("icons/hicolor/48x48/apps/quorvane.png"), icon}});
        QVERIFY(!installer.isEmpty());
        QCOMPARE(modeOf(installer), 0755U);

        const Result result = run(installer, {QStringLiteral("/S")}, withDataHome(data.path()));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, QByteArray());

        const QString program = data.filePath(QStringLiteral("Quorvane/program"));
        QCOMPARE(fileBytes(program + QStringLiteral("/quorvane")), MarkerScript);
        QCOMPARE(modeOf(program + QStringLiteral("/quorvane")), 0755U);
        const QString desktop = data.filePath(QStringLiteral("applications/quorvane.desktop"));
        QCOMPARE(QString::fromUtf8(fileBytes(desktop)),
                 QStringLiteral("[Desktop Entry]\nExec=%1/quorvane\nIcon=%1/quorvane.png\n").arg(program));
        // Entries packed without the executable flag are installed as 0644, and executable ones as
        // 0755.
        QCOMPARE(modeOf(desktop), 0644U);
        const QString iconPath = data.filePath(QStringLiteral("icons/hicolor/48x48/apps/quorvane.png"));
        QCOMPARE(fileBytes(iconPath), icon);
        QCOMPARE(modeOf(iconPath), 0644U);

        // The program runs with no arguments, no input and in a session of its own.
        const QString marker = program + QStringLiteral("/started");
        // The installer starts the program without waiting for it, so the check polls for up to
        // ten seconds; the script writes a temporary file and renames it, so the marker never
        // appears half written.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
        const QStringList started = QString::fromUtf8(fileBytes(marker)).trimmed().split(QLatin1Char(' '));
        QCOMPARE(started.size(), 4);
        QCOMPARE(started[0], QStringLiteral("0"));
        QCOMPARE(started[1], QStringLiteral("/dev/null"));
        // Field six of /proc/<pid>/stat is the session id; when it equals the process id, the
        // program leads a session of its own.
        QCOMPARE(started[2], started[3]);
        // No temporary file is left behind.
        QCOMPARE(filesBelow(data.path()),
                 QStringList({QStringLiteral("Quorvane/program/quorvane"), QStringLiteral("Quorvane/program/started"),
                              QStringLiteral("applications/quorvane.desktop"),
                              QStringLiteral("icons/hicolor/48x48/apps/quorvane.png")}));
    }

    // A file in use is replaced by a new one: the running program and the open reader keep the old file.
    void replacesFilesInUse()
    {
        QTemporaryDir dir;
        QTemporaryDir data;
        // The real sleep program serves as the first helper because it can be kept running for 30
        // seconds while the second package replaces it.
        const QByteArray sleep = fileBytes(QStringLiteral("/bin/sleep"));
        const QByteArray trueProgram = fileBytes(QStringLiteral("/bin/true"));
        const QString first =
            pack(dir, QStringLiteral("first"), QStringLiteral("1.0.1"),
                 {{QStringLiteral("program/helper"), sleep, true}, {QStringLiteral("program/notes.txt"), "old notes"}});
        const QString second = pack(dir, QStringLiteral("second"), QStringLiteral("1.0.2"),
                                    {{QStringLiteral("program/helper"), trueProgram, true},
                                     {QStringLiteral("program/notes.txt"), "new notes"}});
        QVERIFY(!first.isEmpty() && !second.isEmpty());

        // Without arguments the installer names each file and sums up.
        const Result installed = run(first, {}, withDataHome(data.path()));
        QCOMPARE(installed.exitCode, 0);
        const QString program = data.filePath(QStringLiteral("Quorvane/program"));
        // The expected output is one line per installed file in package order, then a summary
        // naming the version and the program folder; empty lines are dropped before comparing.
        QCOMPARE(QString::fromUtf8(installed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({program + QStringLiteral("/helper"), program + QStringLiteral("/notes.txt"),
                              QStringLiteral("Quorvane 1.0.1 installed in %1").arg(program)}));

        QProcess running;
        running.start(program + QStringLiteral("/helper"), {QStringLiteral("30")});
        QVERIFY(running.waitForStarted());
        QFile reader(program + QStringLiteral("/notes.txt"));
        QVERIFY(reader.open(QIODevice::ReadOnly));
        struct stat before {};
        QCOMPARE(::fstat(reader.handle(), &before), 0);

        const Result replaced = run(second, {QStringLiteral("/S")}, withDataHome(data.path()));
        // The helper is killed only after the second install has finished, so it was executing
        // throughout the replacement.
        running.kill();
        running.waitForFinished();
        QCOMPARE(replaced.err, QByteArray());
        QCOMPARE(replaced.exitCode, 0);
        QCOMPARE(fileBytes(program + QStringLiteral("/helper")), trueProgram);
        QCOMPARE(fileBytes(program + QStringLiteral("/notes.txt")), QByteArray("new notes"));
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(reader.fileName()).constData(), &after), 0);
        // The path now names a new inode, so the file was replaced by a new one rather than
        // rewritten in place.
        QVERIFY(after.st_ino != before.st_ino);
        struct stat held {};
        QCOMPARE(::fstat(reader.handle(), &held), 0);
        QCOMPARE(held.st_ino, before.st_ino);
        // The still-open descriptor keeps the old inode and its old contents.
        QCOMPARE(reader.readAll(), QByteArray("old notes"));
    }

    void damagedPackageInstallsNothing_data()
    {
        QTest::addColumn<QByteArray>("installer");
        // Each package starts with a good entry, so that nothing written shows the check came first.
        const std::string version = package::encodeVersion("1.0.1");
        const std::string good = entry("program/good.txt", 0644, "good");
        const std::string payload = version + good + entry("icons/a.png", 0644, "icon");
        // The intact package has two entries; each row below breaks one part of it.
        const QByteArray whole = handMade(payload, 2);
        const auto stubSize = static_cast<std::uint64_t>(stubBytes().size());

        QTest::newRow("truncated") << whole.chopped(10);
        QTest::newRow("bad magic") << whole.chopped(1) + '2';
        // An offset equal to the file size points past every payload byte.
        QTest::newRow("payload offset past the end")
            << handMade(payload, {static_cast<std::uint64_t>(whole.size()), 2});
        // The offset is one byte before the real one, so the payload would start inside the stub.
        QTest::newRow("payload offset inside the stub") << handMade(payload, {stubSize - 1, 2});
        QTest::newRow("more entries than written") << handMade(payload, 3);
        QTest::newRow("fewer entries than written") << handMade(payload, 1);
        QTest::newRow("no entries") << handMade(version, 0);
        // The header announces 100 bytes, but only four follow.
        QTest::newRow("size past the end")
            << handMade(version + good + package::encodeEntryHeader("icons/a.png", 0644, 100) + "icon", 2);
        QTest::newRow("huge entry count") << handMade(payload, ~std::uint64_t(0));
        QTest::newRow("huge version length") << handMade(std::string("\xff\xff\xff\xff") + good, 1);
        // Each bad path is a third entry after two good ones, so refusing it with nothing written
        // shows that every entry is checked before the first is written. The rows cover parent
        // steps, an absolute path, a dot segment, an empty segment, top folders other than the
        // accepted ones and a backslash.
        for (const char *path :
             {"program/../../x", "/etc/x", "program/./x", "program//x", "programs/x", "x", "program/a\\b"}) {
            QTest::newRow(path) << handMade(payload + entry(path, 0644, "bad"), 3);
        }
        QTest::newRow("path with NUL") << handMade(payload + entry(std::string("program/a\0b", 11), 0644, "bad"), 3);
        QTest::newRow("path repeated") << handMade(payload + entry("icons/a.png", 0644, "bad"), 3);
        // The first good entry, which is a file, is used here as a folder.
        QTest::newRow("path inside a file") << handMade(payload + entry("program/good.txt/x", 0644, "bad"), 3);
        // World-writable and setuid modes must be refused.
        QTest::newRow("mode 0777") << handMade(payload + entry("program/x", 0777, "bad"), 3);
        QTest::newRow("mode 04755") << handMade(payload + entry("program/x", 04755, "bad"), 3);
    }

    void damagedPackageInstallsNothing()
    {
        QFETCH(QByteArray, installer);
        QTemporaryDir dir;
        QTemporaryDir data;
        const QString path = writeFile(dir.filePath(QStringLiteral("installer")), installer, true);
        const Result result = run(path, {QStringLiteral("/S")}, withDataHome(data.path()));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("damaged"), result.err.constData());
        // Not even an empty folder may be created for a damaged package.
        QVERIFY(isEmptyFolder(data.path()));
    }

    // A write that fails keeps the files already replaced and leaves no temporary file.
    void failureWhileWritingKeepsEarlierFiles()
    {
        QTemporaryDir dir;
        QTemporaryDir data;
        const QString program = data.filePath(QStringLiteral("Quorvane/program"));
        // An older first file is in place before the install.
        writeFile(program + QStringLiteral("/first.txt"), "old");
        // A folder that is not empty stands where the second file goes.
        writeFile(program + QStringLiteral("/second.txt/inside"), "in the way");
        // The first entry can be replaced, the second is blocked by the non-empty folder at its
        // path, and the third comes after the failure.
        const QString installer = pack(dir, QStringLiteral("installer"), QStringLiteral("1.0.1"),
                                       {{QStringLiteral("program/first.txt"), "new"},
                                        {QStringLiteral("program/second.txt"), "new"},
                                        {QStringLiteral("program/third.txt"), "new"}});
        QVERIFY(!installer.isEmpty());

        const Result result = run(installer, {QStringLiteral("/S")}, withDataHome(data.path()));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("second.txt"), result.err.constData());
        // Files replaced before the failure keep their new contents; nothing is rolled back.
        QCOMPARE(fileBytes(program + QStringLiteral("/first.txt")), QByteArray("new"));
        // The third file was never written and no temporary file remains: only the replaced first
        // file and the blocking folder's content are left.
        QCOMPARE(filesBelow(data.path()), QStringList({QStringLiteral("Quorvane/program/first.txt"),
                                                       QStringLiteral("Quorvane/program/second.txt/inside")}));
    }

    void dataFolderFallsBackToHome_data()
    {
        QTest::addColumn<QString>("dataHome");
        // A null QString removes XDG_DATA_HOME below, while an empty string sets it to empty; both
        // cases, and a relative value, must fall back to the home folder.
        QTest::newRow("unset") << QString();
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("relative") << QStringLiteral("relative/data");
    }

    void dataFolderFallsBackToHome()
    {
        QFETCH(QString, dataHome);
        QTemporaryDir dir;
        QTemporaryDir home;
        const QString installer = pack(dir, QStringLiteral("installer"), QStringLiteral("1.0.1"),
                                       {{QStringLiteral("program/notes.txt"), "notes"}});
        QVERIFY(!installer.isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        if (dataHome.isNull())
            environment.remove(QStringLiteral("XDG_DATA_HOME"));
        else
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        QProcess process;
        process.setProcessEnvironment(environment);
        // The working folder is dir, so a relative data folder, if it were used, would appear
        // inside dir, where the last check looks for it.
        process.setWorkingDirectory(dir.path());
        process.start(installer, {QStringLiteral("/S")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        // The fallback is HOME/.local/share, the default data folder in the XDG base directory
        // rules.
        QCOMPARE(filesBelow(home.path()), QStringList({QStringLiteral(".local/share/Quorvane/program/notes.txt")}));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("relative"))));
    }

    void wrongArgumentsExit2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The silent flag is case-sensitive and may appear only once; help or an empty argument
        // also counts as a usage error.
        QTest::newRow("lower-case /s") << QStringList({QStringLiteral("/s")});
        QTest::newRow("/S twice") << QStringList({QStringLiteral("/S"), QStringLiteral("/S")});
        QTest::newRow("--help") << QStringList({QStringLiteral("--help")});
        QTest::newRow("empty") << QStringList({QString()});
    }

    void wrongArgumentsExit2()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QTemporaryDir data;
        // The package is valid and has one entry, so exit code 2 can only come from checking the
        // arguments.
        const QString installer =
            writeFile(dir.filePath(QStringLiteral("installer")),
                      handMade(package::encodeVersion("1.0.1") + entry("program/x", 0644, "x"), 1), true);
        const Result result = run(installer, arguments, withDataHome(data.path()));
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("usage"), result.err.constData());
        QCOMPARE(result.out, QByteArray());
        QVERIFY(isEmptyFolder(data.path()));
    }

    // %1 stands for an existing source file.
    void packRefusesBadInput_data()
    {
        // Each row is a space-separated argument list in which %1 is replaced by the path of an
        // existing source file.
        QTest::addColumn<QString>("argument");
        // These are entry paths the pack tool must refuse: a parent step, an absolute path, a top
        // folder other than the accepted ones, a bare or slash-ended folder name, a backslash and
        // a dot segment.
        for (const char *path :
             {"program/../x", "/etc/x", "other/x", "program", "program/", "program/a\\b", "icons/./x"}) {
            QTest::newRow(path) << QString::fromUtf8(path) + QStringLiteral("=%1");
        }
        QTest::newRow("path repeated") << QStringLiteral("program/a=%1 program/a=%1");
        QTest::newRow("file used as a folder") << QStringLiteral("program/a=%1 program/a/b=%1");
        QTest::newRow("missing source") << QStringLiteral("program/a=%1.missing");
        QTest::newRow("source is a folder") << QStringLiteral("program/a=/tmp");
        QTest::newRow("no source") << QStringLiteral("program/a");
        QTest::newRow("unknown option") << QStringLiteral("--verbose program/a=%1");
    }

    void packRefusesBadInput()
    {
        QFETCH(QString, argument);
        QTemporaryDir dir;
        const QString source = writeFile(dir.filePath(QStringLiteral("source")), "bytes");
        const QString output = dir.filePath(QStringLiteral("installer"));
        const QStringList arguments =
            QStringList({QStringLiteral("--stub"), qEnvironmentVariable("QUORVANE_INSTALLER_STUB"),
                         QStringLiteral("--version"), QStringLiteral("1.0.1"), QStringLiteral("--output"), output}) +
            QString(argument).replace(QStringLiteral("%1"), source).split(QLatin1Char(' '));
        const Result result = run(packTool(), arguments, QProcessEnvironment::systemEnvironment());
        QCOMPARE(result.exitCode, 1);
        QVERIFY(!result.err.isEmpty());
        // Only the source file is left, so a refused pack writes no output and no partial
        // installer.
        QCOMPARE(filesBelow(dir.path()), QStringList({QStringLiteral("source")}));
    }
};

QV_TEST_MAIN(TestInstallerPackage)
#include "tst_installer_package.moc"
