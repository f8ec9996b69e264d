/*
 * Runs system tests of the Call Options caller ID flow against a local provider: sending a code,
 * validating it, deactivating, and the failure of each request. CallOptions opens the window
 * through the Settings tab link and wraps it in a Screen. Its step1, step2 and active checks tell
 * the form's state from which controls are shown and which are hidden. codeSentTo reads the
 * activation code from the provider's messages to 1001, and whenStandardBoxShows answers a modal
 * box that a later click opens. Each test builds the provider and fixture before any CallOptions,
 * and sets faults or canned answers before opening the window, because opening it queries the
 * service.
 */
#include "support/services_fixture.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

namespace {

// The Call Options window as the user opens it: the Settings tab's "Call Options" link.
struct CallOptions {
    // The fixture must outlive this object, since the constructor and tests click through its
    // window and screen.
    ServicesFixture &f;
    // QPointer becomes null once the window is destroyed, which is how the tests see that Picture2
    // closed it.
    QPointer<QWidget> window;
    // Stays empty when no frmCallOptions window is found; the methods below use it, so tests check
    // window first.
    std::unique_ptr<Screen> screen;

    // Tab 6 is selected first so that the link is on screen to be clicked.
    explicit CallOptions(ServicesFixture &fixture)
        : f(fixture)
    {
        f.window.SelectTab(6);
        f.screen.click("lblCallOptionsC");
        window = findWindow(QStringLiteral("frmCallOptions"));
        if (window)
            screen = std::make_unique<Screen>(*window);
    }
    // True only if every named control is shown; an empty list gives true.
    bool shows(std::initializer_list<const char *> names) const
    {
        for (const char *name : names) {
            if (!screen->shown(name))
                return false;
        }
        return true;
    }
    // The number is active when the message and Deactivate are shown and Send Code is hidden.
    bool active() const { return shows({"lblCIDMessage", "cmdCIDDeactivate"}) && !screen->shown("cmdCIDStep1"); }
    bool step1() const
    {
        return shows({"lblCIDStep1", "txtCIDStep1", "cmdCIDStep1"}) && !screen->shown("cmdCIDStep2") &&
               !screen->shown("cmdCIDDeactivate");
    }
    // Step 2 also needs the Back button, and the step-1 button must be hidden.
    bool step2() const
    {
        return shows({"lblCIDStep2", "txtCIDStep2", "cmdCIDStep2", "cmdCIDBack"}) && !screen->shown("cmdCIDStep1");
    }
    // Clears first so the keystrokes replace the box's text rather than append to it.
    void type(const char *box, const QString &text) const
    {
        screen->control<QLineEdit>(box)->clear();
        QTest::keyClicks(screen->control<QLineEdit>(box), text);
    }
};

// The code the provider sent to the number, as the user reads it on their phone.
QString codeSentTo(LocalProvider &provider)
{
    // The pattern is anchored at the end, so only a code in the last message matches; for "...Your
    // activation code is 482913\n" it captures "482913", and with no match the result is empty.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Your activation code is (\\d+)\n$"))
                                              .match(provider.messages(QStringLiteral("1001")));
    return match.captured(1);
}

// Answers the next standard message box with OK and returns its text.
QString whenStandardBoxShows(QString &text)
{
    // Polls every 10 ms because the box is modal: it opens inside the next click and runs its own
    // event loop, where this timer still fires, so the poll must start before that click.
    auto *poll = new QTimer;
    poll->setInterval(10);
    // The lambda keeps a reference to text, so the caller's string must live until a box has
    // shown.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped and deleted later, not deleted here, because this runs inside the timer's own
        // timeout; only the first box is answered.
        poll->stop();
        poll->deleteLater();
        text = box->text();
        // Accepting ends the box's event loop, so the click that opened it can return.
        box->accept();
    });
    poll->start();
    return text;
}

} // namespace

// Call Options against the local provider: a caller ID registered with the code the provider sends by SMS,
// validated, shown active, deactivated; a wrong code; each request's failures.
class TestCallerId : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registerValidateAndDeactivate()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        {
            // Scoped so this window is closed and its object gone before the window is opened
            // again below.
            CallOptions options(f);
            QVERIFY(options.window);
            QVERIFY(options.step1());
            QCOMPARE(options.screen->text("lblCallerID"), QStringLiteral("Set Caller ID"));
            options.type("txtCIDStep1", QStringLiteral("+44 7700 900123"));
            options.screen->click("cmdCIDStep1");
            QVERIFY(options.step2());
            const QString code = codeSentTo(provider);
            QVERIFY(!code.isEmpty());
            // < Back keeps the number.
            options.screen->click("cmdCIDBack");
            QCOMPARE(options.screen->control<QLineEdit>("txtCIDStep1")->text(), QStringLiteral("+44 7700 900123"));
            options.screen->click("cmdCIDStep1");
            // Send Code was pressed again after Back, so the code is read from the latest message
            // rather than taken from code.
            options.type("txtCIDStep2", codeSentTo(provider));
            options.screen->click("cmdCIDStep2");
            QVERIFY(options.active());
            QCOMPARE(options.screen->text("lblCIDMessage"), QStringLiteral("Your Caller ID is +44 7700 900123."));
            // The number arrived as typed; the code never reaches the log.
            QVERIFY(provider.get(QStringLiteral("target.cid_register"))
                        .contains(QStringLiteral("&phonenumber=%2B44%207700%20900123")));
            // Checks the code read before Back, which the provider sent.
            QVERIFY(!f.logText().contains(code));
            options.screen->click("Picture2");
            // Waits, because the pointer clears only once the window has been destroyed.
            QTRY_VERIFY(!options.window);
        }
        // Opened again, it asks the service and finds the number active.
        CallOptions again(f);
        QVERIFY(again.active());
        QCOMPARE(again.screen->text("lblCIDMessage"), QStringLiteral("Your Caller ID is +44 7700 900123."));
        again.screen->click("cmdCIDDeactivate");
        QVERIFY(again.step1());
        again.screen->click("Picture2");
        // A third opening shows step 1, so the deactivation reached the service.
        CallOptions third(f);
        QVERIFY(third.step1());
    }

    void aWrongCodeKeepsStepTwo()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        CallOptions options(f);
        options.type("txtCIDStep1", QStringLiteral("447700900123"));
        options.screen->click("cmdCIDStep1");
        options.type("txtCIDStep2", QStringLiteral("000000"));
        QString shown;
        // Set up before the click, which does not return until the box is answered.
        whenStandardBoxShows(shown);
        options.screen->click("cmdCIDStep2");
        // The parentheses are empty: this refusal carries no error code.
        QCOMPARE(shown, QStringLiteral("Unable to activate Caller ID. ()"));
        QVERIFY(options.step2());
        QVERIFY(f.logText().contains(QStringLiteral(":Activate Caller ID API failed. (), API Error Response\n")));
    }

    void failures_data()
    {
        // endpoint is the request that fails, fault what the provider does to it, shown the
        // expected box text (empty for no box), logLine the logged message.
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("get: bad XML") << QStringLiteral("cid_get") << QStringLiteral("badxml") << QString()
                                      << QStringLiteral("Get Caller ID API failed. (5027), Bad XML");
        QTest::newRow("get: no number") << QStringLiteral("cid_get") << QStringLiteral("missingnode") << QString()
                                        << QStringLiteral("No Caller ID Data Found");
        QTest::newRow("register: refused") << QStringLiteral("cid_register") << QStringLiteral("err")
                                           << QStringLiteral("Register Caller ID API failed. (5026)")
                                           << QStringLiteral("Register Caller ID API failed. (5026), Critical Error (");
        QTest::newRow("register: blank") << QStringLiteral("cid_register") << QStringLiteral("empty")
                                         << QStringLiteral("Register Caller ID API failed. (5029)")
                                         << QStringLiteral("Register Caller ID API failed. (5029), Blank Response");
        // A "canned:" fault makes the provider answer with the given body, here a reply with
        // api_code 400, instead of a named fault.
        QTest::newRow("register: refused by code")
            << QStringLiteral("cid_register") << QStringLiteral("canned:<cid><api_code>400</api_code></cid>")
            << QStringLiteral("Register Caller ID API failed. ()")
            << QStringLiteral("Register Caller ID API failed, Invalid XML response");
        QTest::newRow("deactivate: bad XML") << QStringLiteral("cid_deactivate") << QStringLiteral("badxml")
                                             << QStringLiteral("Unable to deactivate Caller ID. (5027)")
                                             << QStringLiteral("Deactivate Caller ID API failed. (5027), Bad XML");
    }
    // Each failure logs its code; a failed load shows step 1, a failed Send Code says so and stays, a failed
    // Deactivate says so and keeps the number shown active.
    void failures()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, fault);
        QFETCH(QString, shown);
        QFETCH(QString, logLine);
        LocalProvider provider(1);
        ServicesFixture f(provider);
        // Deactivate is only reachable when the get reports an active number, so that answer is
        // canned first.
        if (endpoint == QLatin1String("cid_deactivate")) {
            provider.set(QStringLiteral("canned.cid_get"),
                         QStringLiteral("<cid><callerid>447700900123</callerid><activated>1</activated>"
                                        "<api_code>200</api_code></cid>"));
        }
        // mid(7) drops the seven characters of "canned:".
        if (fault.startsWith(QLatin1String("canned:")))
            provider.set(QStringLiteral("canned.") + endpoint, fault.mid(7));
        else
            provider.fault(endpoint, fault);
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        CallOptions options(f);
        if (endpoint == QLatin1String("cid_get"))
            QVERIFY(options.step1());
        if (endpoint == QLatin1String("cid_register")) {
            options.type("txtCIDStep1", QStringLiteral("447700900123"));
            options.screen->click("cmdCIDStep1");
            QVERIFY(options.step1());
        }
        if (endpoint == QLatin1String("cid_deactivate")) {
            options.screen->click("cmdCIDDeactivate");
            QVERIFY(options.active());
        }
        // An empty shown expects that no box appeared at all.
        QCOMPARE(boxes.shown, shown.isEmpty() ? QStringList() : QStringList{shown});
        // The colon before the line makes it match from the start of a logged message.
        QVERIFY2(f.logText().contains(QLatin1Char(':') + logLine), qPrintable(logLine));
    }

    // Closing the window while its request waits ends it once the answer is in; a second press meanwhile
    // sends nothing.
    void closingDuringARequest()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        CallOptions options(f);
        // Each register request now waits 600 ms.
        provider.set(QStringLiteral("slow_ms"), QStringLiteral("600"));
        provider.fault(QStringLiteral("cid_register"), QStringLiteral("slow"), 1);
        options.type("txtCIDStep1", QStringLiteral("447700900123"));
        // Fires at 200 ms, inside the first request's wait: a second Send Code press, then
        // closing; with options.window as context, it does not run if the window is already gone.
        QTimer::singleShot(200, options.window, [&options] {
            options.screen->click("cmdCIDStep1");
            options.screen->click("Picture2");
        });
        options.screen->click("cmdCIDStep1");
        QTRY_VERIFY(!options.window);
        // Only the first press reached the provider.
        QCOMPARE(provider.hits(QStringLiteral("cid_register"), 0), 1);
    }

    // The link brings a minimised window back restored. A window closed while its request waits is not shown
    // again with its old contents: the link opens a new one, and the old one ends with its answer.
    void theLinkRestoresAndNeverRevivesAClosedWindow()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        CallOptions options(f);
        QVERIFY(options.window);
        // Minimised first, so the link click below must restore it.
        options.window->showMinimized();
        QTRY_VERIFY(options.window->isMinimized());
        f.screen.click("lblCallOptionsC");
        QTRY_VERIFY(!options.window->isMinimized() && options.window->isVisible());
        options.screen->click("Picture2");
        QTRY_VERIFY(!options.window);

        provider.set(QStringLiteral("slow_ms"), QStringLiteral("600"));
        // The get made on opening now takes 600 ms, so each window opened below waits that long.
        provider.fault(QStringLiteral("cid_get"), QStringLiteral("slow"), 1);
        QPointer<QWidget> first;
        QPointer<QWidget> second;
        // At 200 ms the first window, still waiting for its get, is closed.
        QTimer::singleShot(200, &f.window, [&] {
            first = findWindow(QStringLiteral("frmCallOptions"));
            QTest::mouseClick(first->findChild<QWidget *>(QStringLiteral("Picture2")), Qt::LeftButton);
        });
        // At 350 ms, while the first window's answer is still pending, the link is pressed again.
        QTimer::singleShot(350, &f.window, [&] {
            f.screen.click("lblCallOptionsC");
            second = findWindow(QStringLiteral("frmCallOptions"));
        });
        // This click opens the first window and starts its slow get, during which both timers
        // fire.
        f.screen.click("lblCallOptionsC");
        QTRY_VERIFY(!first);
        // The second window is a new one and stays shown after the first has ended.
        QVERIFY(second && second != first && second->isVisible());
    }
};

QV_TEST_MAIN(TestCallerId)
#include "tst_caller_id.moc"
