// What the voice engine costs the process: resident memory at the login window, registered and in a 30 s echo
// call through the whole program on the rig, the shared libraries mapped, whether any Qt 5 library is among
// them, the CPU time of the call, and the mappings that hold the most.
//   bench_engine_memory [CALL_SECONDS]
#include "process_figures.h"
#include "rig_bench.h"

#include <QLabel>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Adds the seconds of user and system time and their microseconds separately, then joins them. For
// example, 1 s 600000 µs plus 0 s 500000 µs gives 1 + 1.1 = 2.1 s, so a microsecond sum above one
// second still comes out right.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Returns the file names (the text after the last '/') of mapped libraries whose path contains
// "libQt5", joined by commas, or "none" if there are none.
QString qt5Libraries()
{
    QStringList found;
    for (const QString &library : mappedLibraries()) {
        if (library.contains(QLatin1String("libQt5")))
            found << library.section(QLatin1Char('/'), -1);
    }
    return found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", "));
}

// What registering added to the process, split into the libraries loaded meanwhile, the growth of the libraries
// already mapped, and heap and anonymous memory.
struct EngineShare {
    QList<QPair<QString, qint64>> newLibraries; // largest first
    // Resident KB of absolute-path mappings present after registering but absent before.
    qint64 newLibrariesKb = 0;
    // Change in resident KB of paths present in both readings; it can be negative if pages were
    // dropped.
    qint64 oldLibrariesKb = 0;
    // Change in resident KB of entries whose name does not start with '/', such as heap and
    // anonymous mappings.
    qint64 anonymousKb = 0;
};

// Indexes the earlier sizes by name, then sorts each later entry into one of three groups. An
// entry not starting with '/' adds its growth, with a missing earlier size counted as 0 by
// QHash::value; a new path adds its whole size; a known path adds its difference. For example,
// [heap] growing from 2000 to 5000 KB adds 3000 to anonymousKb. Entries present only before
// registering are ignored, and a repeated name in before keeps its last size.
EngineShare engineShare(const QList<QPair<QString, qint64>> &before, const QList<QPair<QString, qint64>> &after)
{
    QHash<QString, qint64> earlier;
    for (const auto &[path, kb] : before)
        earlier.insert(path, kb);
    EngineShare share;
    for (const auto &[path, kb] : after) {
        if (!path.startsWith(QLatin1Char('/'))) {
            share.anonymousKb += kb - earlier.value(path);
        } else if (!earlier.contains(path)) {
            share.newLibraries.append({path, kb});
            share.newLibrariesKb += kb;
        } else {
            share.oldLibrariesKb += kb - earlier.value(path);
        }
    }
    return share;
}

} // namespace

int main(int argc, char *argv[])
{
    // RigBench sets up the program on the rig. startUp must succeed before anything is measured,
    // or main returns 1.
    RigBench bench(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
    QTextStream out(stdout);
    AppOnRig &f = bench.f;
    if (!bench.startUp())
        return 1;
    // Waits half a second at the login window before the first reading.
    QTest::qWait(500);
    const Holdings atLogin = holdings();
    // These per-mapping resident sizes at the login window are the baseline that engineShare
    // compares with later.
    const auto mappingsAtLogin = residentByMapping();
    // The login is judged only by whether the main window is visible afterwards.
    f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
    QWidget &w = f.app->window;
    if (!w.isVisible()) {
        out << "the login failed\n";
        return 1;
    }
    // The readings called "registered" are taken one second after the main window appears.
    QTest::qWait(1000);
    const Holdings registered = holdings();
    const int librariesRegistered = static_cast<int>(mappedLibraries().size());
    const EngineShare share = engineShare(mappingsAtLogin, residentByMapping());

    // Dials 9000 through the widgets a user would use: the number field, then the widget named
    // Picture6. The status label is then polled every 5 ms, for up to 10 s, until it reads the
    // connected text.
    w.findChild<QLineEdit *>(QStringLiteral("cmbPhoneNo"))->setText(QStringLiteral("9000"));
    QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("Picture6")), Qt::LeftButton);
    const auto status = [&w] {
        return w.findChild<QLabel *>(QStringLiteral("lblmsg"))->text();
    };
    QElapsedTimer clock;
    clock.start();
    while (status() != QLatin1String("Connected to: 9000") && clock.elapsed() < 10000)
        QTest::qWait(5);
    if (status() != QLatin1String("Connected to: 9000")) {
        out << "the call did not connect\n";
        return 1;
    }
    // CPU is counted only over the held call, after it connects. getrusage covers every thread of
    // this process, including the rig's client side, which runs in the same process.
    const double cpuBefore = cpuSeconds();
    QTest::qWait(seconds * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    const Holdings inCall = holdings();
    const QStringList libraries = mappedLibraries();
    const auto biggest = residentByMapping();
    // Clicking Picture13 hangs up. The two-second wait lets the hang-up proceed before the report
    // is printed and the engine shuts down.
    QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("Picture13")), Qt::LeftButton);
    QTest::qWait(2000);

    out << "resident memory (offscreen, in one process with the rig's client side):\n"
        << QStringLiteral("  at the login window  %1 MB\n").arg(atLogin.residentMb, 0, 'f', 1)
        << QStringLiteral("  registered           %1 MB (aim: 80 MB at most)\n").arg(registered.residentMb, 0, 'f', 1)
        << QStringLiteral("  in a %1 s echo call   %2 MB (aim: 85 MB at most)\n")
               .arg(seconds)
               .arg(inCall.residentMb, 0, 'f', 1)
        << QStringLiteral("shared libraries mapped: %1 registered, %2 in the call\n")
               .arg(librariesRegistered)
               .arg(libraries.size())
        << QStringLiteral("what registering added: %1 MB in the %2 libraries loaded at the login, %3 MB in libraries "
                          "mapped before, %4 MB of heap and anonymous memory\n")
               .arg(share.newLibrariesKb / 1024.0, 0, 'f', 1)
               .arg(share.newLibraries.size())
               .arg(share.oldLibrariesKb / 1024.0, 0, 'f', 1)
               .arg(share.anonymousKb / 1024.0, 0, 'f', 1)
        << "  those holding the most (the engine and what it links, and the network watch):\n";
    // Prints at most 25 of the newly loaded libraries, in the order newLibraries holds them, by
    // file name only.
    for (int i = 0; i < std::min<qsizetype>(25, share.newLibraries.size()); ++i)
        out << QStringLiteral("  %1 MB  %2\n")
                   .arg(share.newLibraries[i].second / 1024.0, 6, 'f', 2)
                   .arg(share.newLibraries[i].first.section(QLatin1Char('/'), -1));
    out << QStringLiteral("Qt 5 libraries mapped: %1\n").arg(qt5Libraries())
        << QStringLiteral("CPU of the call: %1 s for %2 s (%3 %)\n")
               .arg(cpu, 0, 'f', 2)
               .arg(seconds)
               .arg(100.0 * cpu / seconds, 0, 'f', 1)
        << "largest resident mappings in the call:\n";
    // Prints up to 15 mappings in the order residentByMapping returns them, with their full names.
    for (int i = 0; i < std::min<qsizetype>(15, biggest.size()); ++i)
        out << QStringLiteral("  %1 MB  %2\n").arg(biggest[i].second / 1024.0, 6, 'f', 1).arg(biggest[i].first);
    // The voice engine is stopped explicitly before main returns and the fixture is torn down.
    f.app->registration.ShutdownVoiceEngine();
    return 0;
}
