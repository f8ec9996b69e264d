#include "chrome/outline_drag.h"
#include "shell/incoming_window.h"
#include "shell/main_window.h"
#include "support/app_on_rig.h"
#include "support/local_provider.h"
#include "support/main_screen.h"
#include "support/rig_caller.h"
#include "support/sip_rig.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QMutex>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWindow>

// The desktop's StatusNotifierItem watcher, as a panel that shows tray icons runs it: it answers on a
// connection and a thread of its own, and records the items that register.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        const QMutexLocker lock(&m_lock);
        return m_items;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        const QMutexLocker lock(&m_lock);
        m_items << service;
    }
    void RegisterStatusNotifierHost(const QString &) {}

private:
    mutable QMutex m_lock;
    QStringList m_items;
};

// The whole program on a Wayland compositor (a headless weston that the test's wrapper starts): it starts,
// logs in on the rig, calls the echo number twice, and every window opens over its owner.
class TestWayland : public QObject {
    Q_OBJECT

    // Whether the window showed on the compositor, over the owner's window when it has one.
    static bool shownOver(QWidget *window, QWidget *owner)
    {
        if (!window || !QTest::qWaitForWindowExposed(window))
            return false;
        return !owner || window->windowHandle()->transientParent() == owner->windowHandle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QCOMPARE(OutlineDrag::methodFor(QGuiApplication::platformName()), OutlineDrag::Method::System);
    }

    void wholeProgram()
    {
        // A desktop that shows tray icons through StatusNotifierItem.
        QThread watcherThread;
        StatusNotifierWatcher watcher;
        watcher.moveToThread(&watcherThread);
        watcherThread.start();
        QDBusConnection desktop =
            QDBusConnection::connectToBus(qEnvironmentVariable("QUORVANE_TEST_SESSION_BUS"), QStringLiteral("desktop"));
        QVERIFY(desktop.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(desktop.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        const auto stopWatcher = qScopeGuard([&] {
            QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
            watcherThread.quit();
            watcherThread.wait();
        });

        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QVERIFY(shownOver(f.login(), nullptr));
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        Pelorin1 &w = f.app->window;
        QVERIFY(shownOver(&w, nullptr));
        const Screen screen{w};
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Ready..."), 10000);
        // The tray icon registered with the desktop's watcher.
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        QTRY_COMPARE(watcher.items().size(), 1);
        QVERIFY(!f.logText().contains(QStringLiteral("(4031)")));

        for (int call = 0; call < 2; ++call) {
            // Typed text, not key events: the headless compositor's seat has no keyboard, and Qt's Wayland input
            // method looks one up for every key event.
            screen.box()->setText(QStringLiteral("9000"));
            screen.click("Picture6");
            QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: 9000"), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(screen.callTimerAt("00:00:02"), 10000);
            screen.click("Picture13");
            QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Ready..."), 10000);
        }

        // A call from the far end: the incoming-call window shows over the main window and takes the call.
        {
            RigCaller caller(2000);
            QTRY_VERIFY_WITH_TIMEOUT(f.app->host.incomingWindow(), 10000);
            frmIncoming *incoming = f.app->host.incomingWindow();
            QVERIFY(shownOver(incoming, &w));
            QTest::mouseClick(incoming->findChild<QWidget *>(QStringLiteral("picAccept_P")), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: Rig Caller "), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(caller.finished(), 10000);
            QVERIFY(caller.succeeded());
            QTRY_VERIFY_WITH_TIMEOUT(!f.app->state.InCall, 10000);
        }

        // Each tab shows its own controls.
        const std::pair<const char *, const char *> tabs[] = {
            {"imgSMS", "txtMsg"},        {"imgContacts", "lstContacts"},      {"imgFunds", "txtRechargeCoupon"},
            {"imgHistory", "ListView1"}, {"imgSettings", "txtSpendingLimit"}, {"imgDialPad", "cmbPhoneNo"}};
        for (const auto &[tab, control] : tabs) {
            screen.click(tab);
            QVERIFY2(w.isVisible() && screen.shown(control), tab);
        }

        // No program may grab the pointer on Wayland: a pressed key shows its pressed look without a grab, and
        // the release comes back to it all the same.
        QWidget *deleteKey = screen.control("Picture14_P");
        QTest::mousePress(deleteKey, Qt::LeftButton);
        QVERIFY(screen.shown("Picture14"));
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        QTest::mouseRelease(deleteKey, Qt::LeftButton);

        // The windows a user opens from the main window, each over it.
        w.SelectTab(6);
        screen.click("lblCallOptionsC");
        QWidget *options = findWindow(QStringLiteral("frmCallOptions"));
        QVERIFY(shownOver(options, &w));
        options->close();
        w.SelectTab(4);
        screen.click("lblFindLclAgent");
        QWidget *agents = findWindow(QStringLiteral("frmFindAgents"));
        QVERIFY(shownOver(agents, &w));
        agents->close();

        bool wizardOver = false;
        auto *poll = new QTimer(this);
        poll->setInterval(20);
        connect(poll, &QTimer::timeout, this, [&wizardOver, poll, &w] {
            QWidget *wizard = findWindow(QStringLiteral("frmAudioWizard"));
            if (!wizard)
                return;
            poll->stop();
            wizardOver = shownOver(wizard, &w);
            wizard->close();
        });
        poll->start();
        w.SelectTab(6);
        screen.click("lblAudioWizC");
        QVERIFY(wizardOver);

        bool boxOver = false;
        whenMessageBoxShows(QStringLiteral("cmdNo"), [&boxOver, &w](QWidget *box) { boxOver = shownOver(box, &w); });
        w.requestExit();
        QVERIFY(boxOver);
        QVERIFY(w.isVisible());
    }
};

// As the other tests, with the session bus of the test's wrapper, where the desktop's watcher runs.
int main(int argc, char *argv[])
{
    TestHome home;
    qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv("QUORVANE_TEST_SESSION_BUS"));
    QV_TEST_SOUND_SERVER;
    QV_TEST_APPLICATION(app, argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wayland.moc"
