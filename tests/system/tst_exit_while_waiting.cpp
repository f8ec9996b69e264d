/*
 * Ends the program while one window's request is held by the local provider, then checks that the
 * stop line is the log's last word and that no ended window is visible. The data function pairs
 * each request with the provider endpoint it hits and with how the program is ended. The test slot
 * sets the endpoint slow and arms a 400 ms timer that raises SIGTERM or clicks the close control.
 * It then triggers the request and waits for the main window's unloaded signal. finishAndCheck
 * waits out the held answer before reading the log.
 */
#include "shell/main_window.h"
#include "support/app_on_rig.h"
#include "support/local_provider.h"
#include "support/main_screen.h"
#include "support/sip_rig.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>

// The program ends (the close control and Yes, or the system's SIGTERM) while a window's request waits for a
// provider that holds its answer: every window that waits survives its own deletion, nothing of a window runs
// on after the program has stopped, and the stop's lines are the day log's last. (Under the sanitizer build a
// window touched after it was freed fails the run.)
class TestExitWhileWaiting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exitDuringARequest_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("bySystem");
        // After the login each request is ended both ways, giving ten rows; the three pre-login
        // rows below add only SIGTERM.
        for (const bool bySystem : {false, true}) {
            const char *how = bySystem ? "SIGTERM" : "close and Yes";
            for (const auto &[request, endpoint] : {std::pair{"Call Options", "cid_get"},
                                                    {"Find Local Agents", "agent_listing"},
                                                    {"recharge", "funding"},
                                                    {"history page", "call_history"},
                                                    {"SMS send", "sms_rate"}})
                QTest::addRow("%s, %s", request, how)
                    << QString::fromLatin1(request) << QString::fromLatin1(endpoint) << bySystem;
        }
        // Before the login only the system can end the program.
        for (const auto &[request, endpoint] : {std::pair{"login load", "provision"},
                                                {"sign-up list load", "getlanguages"},
                                                {"sign-up registration", "register_user"}})
            QTest::addRow("%s, SIGTERM", request)
                << QString::fromLatin1(request) << QString::fromLatin1(endpoint) << true;
    }
    void exitDuringARequest()
    {
        QFETCH(QString, request);
        QFETCH(QString, endpoint);
        QFETCH(bool, bySystem);
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        // The answer is held 1500 ms, longer than the 400 ms timer, so the exit always lands while
        // the request waits.
        provider.set(QStringLiteral("slow_ms"), QStringLiteral("1500"));
        // Pre-login rows skip the login so their request comes from the login or sign-up window.
        const bool beforeLogin = request == QLatin1String("login load") || request.startsWith(QLatin1String("sign"));
        // The login load runs inside startUp itself, so the timer and the spy must be armed before
        // it is called, and startUp's outcome depends on when the signal arrives.
        if (request == QLatin1String("login load")) {
            QSignalSpy unloaded(&f.app->window, &Pelorin1::unloaded);
            provider.fault(endpoint, QStringLiteral("slow"), 1);
            QTimer::singleShot(400, [] { std::raise(SIGTERM); });
            // Ended, or running only until the event loop takes the unloaded main window's quit.
            const AppLifecycle::Outcome outcome = f.app->startUp();
            // Either startUp returned Ended, or it returned while the main window had already
            // emitted unloaded once.
            QVERIFY(outcome == AppLifecycle::Outcome::Ended || unloaded.size() == 1);
            finishAndCheck(f);
            return;
        }
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        if (!beforeLogin) {
            f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
            QVERIFY(f.app->window.isVisible());
        }
        const Screen screen{f.app->window};
        QSignalSpy unloaded(&f.app->window, &Pelorin1::unloaded);
        MessageBoxWatch answers;
        // The fault is set only now, after the login, so the login's own requests are not held.
        provider.fault(endpoint, QStringLiteral("slow"), 1);
        // Taken after the fault is set, so the count below proves the request was sent exactly
        // once during the exit.
        const int hitsBefore = provider.hits(endpoint, 0);
        // The main window is the timer's context, so the lambda is dropped if that window is
        // destroyed first.
        QTimer::singleShot(400, &f.app->window, [&] {
            if (bySystem)
                std::raise(SIGTERM);
            else
                screen.click("Picture40");
        });
        if (request == QLatin1String("Call Options")) {
            f.app->window.SelectTab(6);
            screen.click("lblCallOptionsC");
        } else if (request == QLatin1String("Find Local Agents")) {
            f.app->window.SelectTab(4);
            screen.click("lblFindLclAgent");
        } else if (request == QLatin1String("recharge")) {
            f.app->window.SelectTab(4);
            screen.control<QLineEdit>("txtRechargeCoupon")->setText(QStringLiteral("QV-TEN-0001"));
            screen.click("cmdRecharge");
        } else if (request == QLatin1String("history page")) {
            // Selecting the history tab alone sends its page request.
            f.app->window.SelectTab(3);
        } else if (request == QLatin1String("SMS send")) {
            f.app->window.SelectTab(2);
            screen.control<QLineEdit>("txtPhoneNumber")->setText(QStringLiteral("+44 20"));
            screen.control<QPlainTextEdit>("txtMsg")->setPlainText(QStringLiteral("hello"));
            screen.click("cmdSentMsg");
        } else {
            frnLogin *login = f.login();
            QVERIFY(login && login->lblRegister->isVisible());
            if (request == QLatin1String("sign-up list load")) {
                QTest::mouseClick(login->lblRegister, Qt::LeftButton);
            } else {
                // The sign-up list load is let through by setting the fault to none, so the
                // sign-up window can open. The fault is set back to slow before the form is
                // submitted.
                provider.fault(endpoint, QStringLiteral("none"));
                QTest::mouseClick(login->lblRegister, Qt::LeftButton);
                QWidget *signUp = findWindow(QStringLiteral("frmRegisterNew"));
                QVERIFY(signUp);
                provider.fault(endpoint, QStringLiteral("slow"), 1);
                fillSignUp(*signUp);
                QTest::mouseClick(signUp->findChild<QWidget *>(QStringLiteral("btnsubmit")), Qt::LeftButton);
            }
        }
        // The stop must come within 5 seconds, well before the held answer would otherwise finish
        // the request.
        QTRY_VERIFY_WITH_TIMEOUT(unloaded.size() == 1, 5000);
        QCOMPARE(provider.hits(endpoint, 0), hitsBefore + 1);
        // The exit question is shown only on the close path; SIGTERM ends the program without
        // asking.
        QCOMPARE(answers.shown, bySystem ? QStringList() : QStringList{QStringLiteral("Do you want to exit?")});
        finishAndCheck(f);
    }

private:
    // Fills every sign-up field with matching passwords and the first entry of each list, so
    // submission reaches the provider.
    static void fillSignUp(QWidget &window)
    {
        const auto text = [&window](const char *name, const QString &value) {
            window.findChild<QLineEdit *>(QLatin1String(name))->setText(value);
        };
        text("txt_username", QStringLiteral("late user"));
        text("txt_email", QStringLiteral("late@x.invalid"));
        text("txt_password", QStringLiteral("pass1"));
        text("txt_confirmPassword", QStringLiteral("pass1"));
        for (const char *name : {"cboCountry", "cboLanguage"}) {
            auto *list = window.findChild<QComboBox *>(QLatin1String(name));
            list->setCurrentIndex(0);
        }
        window.findChild<QCheckBox *>(QStringLiteral("chkTOS"))->setChecked(true);
    }

    // The held answer comes in after the stop; the stop's line stays the log's last word of the program, and
    // no window the program ended shows again.
    static void finishAndCheck(AppOnRig &f)
    {
        // The 2000 ms wait outlasts the 1500 ms hold, so the held answer arrives after the stop
        // and its handling would appear after the stop line.
        QTest::qWait(2000);
        const QString log = f.logText();
        const qsizetype stopped = log.indexOf(QStringLiteral("QUORVANE PC DIALER STOPPED"));
        QVERIFY2(stopped >= 0, qPrintable(log.right(2000)));
        const QString after = log.mid(stopped);
        // Neither a failure line nor a result line may follow the stop line, since either would
        // mean a window's request handler ran after the stop.
        QVERIFY2(!after.contains(QStringLiteral("API failed")) && !after.contains(QStringLiteral("RESULT =")),
                 qPrintable(after));
        for (const char *name : {"frmCallOptions", "frmFindAgents", "frmRegisterNew", "frnLogin", "Pelorin1"}) {
            QWidget *window = findWindow(QLatin1String(name));
            QVERIFY2(!window || !window->isVisible(), name);
        }
    }
};

QV_TEST_MAIN(TestExitWhileWaiting)
#include "tst_exit_while_waiting.moc"
