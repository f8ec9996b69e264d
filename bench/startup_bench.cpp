// Start-up time and memory: the softphone from process start until its start-up reaches the login step,
// side by side with a minimal frameless Qt Widgets program (the floor), run alternately.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

// One start as measured: the wall time from launching the program until its first full line of
// output, and the resident size that line reports, in kB.
struct Sample {
    double ms = 0;
    double rssKb = 0;
};

// Timing stops at the first newline on standard output, not at exit. The result is false if the
// program does not start within 10 s or its output lacks a line "startup-complete rss=N kB".
// sample.ms is overwritten even then.
bool runOnce(const QString &program, const QProcessEnvironment &env, Sample &sample)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return false;
    QByteArray output;
    // Each wait allows 20 s for more output. A program that prints nothing ends the loop and then
    // fails the match below.
    while (!output.contains('\n') && process.waitForReadyRead(20000))
        output += process.readAllStandardOutput();
    sample.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // Waiting for the exit keeps one run from overlapping the next. Its result is not checked.
    process.waitForFinished(10000);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("startup-complete rss=(\\d+) kB")).match(QString::fromLatin1(output));
    if (!match.hasMatch())
        return false;
    sample.rssKb = match.captured(1).toDouble();
    return true;
}

// Takes a copy, so sorting leaves the caller's vector as it was. For an even count it picks the
// upper middle: four values give index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    QTemporaryDir home;
    // A temporary home of its own, so the runs neither read nor change the user's settings and
    // each start sees the same files.
    for (const char *folder : {"config", "data", "cache", "runtime"})
        QDir(home.path()).mkpath(QLatin1String(folder));
    // XDG_RUNTIME_DIR must be owned by the user and open only to them, so the runtime folder gets
    // owner-only permissions.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The audio wizard was finished on an earlier start: the start-up goes straight on to the login.
    QDir(home.path()).mkpath(QStringLiteral("config/Quorvane"));
    QFile settings(home.filePath(QStringLiteral("config/Quorvane/Quorvane.conf")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write("[General]\nAUDIO_WIZARD=NO\n") < 0)
        return 1;
    settings.close();
    // A sound server of the benchmark's own, as on a desktop.
    QTemporaryDir soundFolder;
    QProcess soundServer;
    soundServer.start(QStringLiteral(QUORVANE_RIG_DIR "/sound-server.sh"), {soundFolder.path()});
    // Polls for the server's socket file, up to 100 times 50 ms, that is 5 s, before the programs
    // are pointed at it.
    for (int waited = 0; waited < 100 && !QFile::exists(soundFolder.filePath(QStringLiteral("native"))); ++waited)
        QThread::msleep(50);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"),
               QStringLiteral("unix:") + soundFolder.filePath(QStringLiteral("native")));
    // A platform already set by the caller is kept; otherwise offscreen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral(QUORVANE_DEPLOY_DIR));
    // Both programs get this variable; runOnce depends on each of them printing the
    // startup-complete line.
    env.insert(QStringLiteral("QUORVANE_REPORT_STARTUP"), QStringLiteral("1"));

    const QString softphone = QStringLiteral(QUORVANE_BIN_DIR "/quorvane");
    const QString floor = QStringLiteral(BENCH_BIN_DIR "/bench_floor_window");
    std::vector<double> appMs, appRss, floorMs, floorRss;
    Sample sample;
    // One start of each first, so that both read their libraries from a warm cache.
    if (!runOnce(softphone, env, sample) || !runOnce(floor, env, sample)) {
        QTextStream(stderr) << "a program did not report its start-up\n";
        return 1;
    }
    // Alternating the two programs spreads any drift in the machine's load over both medians
    // alike.
    for (int i = 0; i < runs; ++i) {
        if (!runOnce(softphone, env, sample))
            return 1;
        appMs.push_back(sample.ms);
        appRss.push_back(sample.rssKb);
        if (!runOnce(floor, env, sample))
            return 1;
        floorMs.push_back(sample.ms);
        floorRss.push_back(sample.rssKb);
    }
    QTextStream out(stdout);
    out.setRealNumberPrecision(3);
    out << "start-up to the login step, median of " << runs << " runs each\n";
    // The reported size is in kB, so dividing by 1024 gives MB: 51200 kB prints as 50 MB.
    out << "  quorvane:      " << median(appMs) << " ms, resident " << median(appRss) / 1024 << " MB\n";
    out << "  floor window:  " << median(floorMs) << " ms, resident " << median(floorRss) / 1024 << " MB\n";
    out << "  ratio (time):  " << median(appMs) / median(floorMs) << " (aim: within 2)\n";
    out << "  ratio (memory): " << median(appRss) / median(floorRss) << " (aim: quorvane under 60 MB)\n";
    // The sound server does not exit by itself, so it is killed before the benchmark ends.
    soundServer.kill();
    soundServer.waitForFinished(3000);
    return 0;
}
