// A working day in one login: many short calls through the whole program on the rig, outgoing and incoming
// in turn, printing every 20 calls what the process holds (resident memory, threads, open descriptors) and at
// the end the setup time (dial to connected) of the first, median and last outgoing call. Memory is counted after
// the allocator has handed back what was freed.
//   bench_soak [CALLS]
#include "process_figures.h"
#include "rig_bench.h"
#include "support/rig_caller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTextStream>

#include <algorithm>

namespace {

// Runs the event loop until done, or false after the time-out.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(1);
    }
    return true;
}

QWidget *incomingWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmIncoming") && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    RigBench bench(argc, argv);
    const int calls = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    QTextStream out(stdout);
    AppOnRig &f = bench.f;
    if (!bench.startUp())
        return 1;
    f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
    QWidget &w = f.app->window;
    if (!w.isVisible()) {
        out << "the login failed\n";
        return 1;
    }
    const auto text = [&w](const char *name) {
        return w.findChild<QLabel *>(QLatin1String(name))->text();
    };
    const auto click = [&w](const char *name) {
        QTest::mouseClick(w.findChild<QWidget *>(QLatin1String(name)), Qt::LeftButton);
    };
    const auto idle = [&] {
        return !f.app->state.InCall && w.findChild<QWidget *>(QStringLiteral("Picture6"))->isVisible();
    };
    auto *box = w.findChild<QLineEdit *>(QStringLiteral("cmbPhoneNo"));

    out << calls << " short calls in one login on the rig, outgoing (9000) and incoming (from 1002) in turn\n";
    out << "  calls  resident MB  threads  descriptors\n";
    std::vector<double> setups;
    Holdings afterFirst20;
    int failed = 0;
    for (int call = 1; call <= calls; ++call) {
        bool ok = false;
        if (call % 2 == 1) {
            box->setText(QStringLiteral("9000"));
            QElapsedTimer clock;
            clock.start();
            click("Picture6");
            ok = waitFor([&] { return text("lblmsg") == QLatin1String("Connected to: 9000"); }, 10000);
            if (ok)
                setups.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            QTest::qWait(200);
            click("Picture13");
        } else {
            RigCaller caller(200);
            ok = waitFor([] { return incomingWindow() != nullptr; }, 10000);
            if (ok) {
                QTest::mouseClick(incomingWindow()->findChild<QWidget *>(QStringLiteral("picAccept_P")),
                                  Qt::LeftButton);
                ok =
                    waitFor([&] { return text("lblmsg").startsWith(QLatin1String("Connected to: Rig Caller")); }, 5000);
            }
            ok = waitFor([&] { return caller.finished(); }, 10000) && ok;
        }
        ok = waitFor(idle, 10000) && ok;
        failed += ok ? 0 : 1;
        if (call % 20 == 0) {
            const Holdings now = holdings();
            if (call == 20)
                afterFirst20 = now;
            out << QStringLiteral("  %1  %2  %3  %4\n")
                       .arg(call, 5)
                       .arg(now.residentMb, 11, 'f', 1)
                       .arg(now.threads, 7)
                       .arg(now.descriptors, 11);
            out.flush();
        }
    }
    const Holdings busy = holdings();
    // Finished SIP transactions linger for 32 s by the protocol's timers; what is left after them is what the
    // calls kept.
    QTest::qWait(40000);
    const Holdings last = holdings();
    out << QStringLiteral("  40 s after the last call: %1 MB, %2 threads, %3 descriptors (right after it: %4 MB)\n")
               .arg(last.residentMb, 0, 'f', 1)
               .arg(last.threads)
               .arg(last.descriptors)
               .arg(busy.residentMb, 0, 'f', 1);
    std::vector<double> sorted = setups;
    std::sort(sorted.begin(), sorted.end());
    out << "calls that went wrong: " << failed << "\n";
    if (!setups.empty()) {
        out << QStringLiteral("dial to connected, ms: first %1, median %2, last %3\n")
                   .arg(setups.front(), 0, 'f', 1)
                   .arg(sorted[sorted.size() / 2], 0, 'f', 1)
                   .arg(setups.back(), 0, 'f', 1);
    }
    out << QStringLiteral(
               "after the first 20 calls: memory %1 MB, threads %2, descriptors %3 (aim: below 2 MB, 0, 0)\n")
               .arg(last.residentMb - afterFirst20.residentMb, 0, 'f', 1)
               .arg(last.threads - afterFirst20.threads)
               .arg(last.descriptors - afterFirst20.descriptors);
    if (!setups.empty())
        out << QStringLiteral("last setup against the first: %1 (aim: within 1.10)\n")
                   .arg(setups.back() / setups.front(), 0, 'f', 2);
    f.app->registration.ShutdownVoiceEngine();
    return failed == 0 ? 0 : 1;
}
