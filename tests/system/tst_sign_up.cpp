/*
 * System tests that drive the registration window against a local provider. The window is reached
 * either from the login window of a started program (AppOnRig) or built alone over a
 * ServicesFixture (StandaloneForm). SignUpForm finds the window's controls by object name through
 * Screen and fills them. Each test then clicks the submit control or presses Return and reads the
 * message boxes that MessageBoxWatch records and answers with "cmdYes". Provider settings and
 * faults are set before the step they must reach, and the provider's hit counts show what was sent
 * and what was not.
 */
#include "login/register_window.h"
#include "support/app_on_rig.h"
#include "support/local_provider.h"
#include "support/main_screen.h"
#include "support/services_fixture.h"
#include "support/sip_rig.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

namespace {

// The registration window as the user finds it, filled field by field.
struct SignUpForm {
    // Declared before screen, so it is already set when screen is built from it; only this member
    // is given when the struct is made.
    QWidget *window;
    // Built from the dereferenced window, so the window must exist when the form is made.
    Screen screen{*window};

    // The combo boxes get their text through setEditText, not by choosing an index. fieldChecks
    // relies on an empty string here to leave a field blank for the window's own checks.
    void fill(const QString &user, const QString &email, const QString &password, const QString &confirmation,
              const QString &country, const QString &language, bool terms) const
    {
        screen.control<QLineEdit>("txt_username")->setText(user);
        screen.control<QLineEdit>("txt_email")->setText(email);
        screen.control<QLineEdit>("txt_password")->setText(password);
        screen.control<QLineEdit>("txt_confirmPassword")->setText(confirmation);
        screen.control<QComboBox>("cboCountry")->setEditText(country);
        screen.control<QComboBox>("cboLanguage")->setEditText(language);
        screen.control<QCheckBox>("chkTOS")->setChecked(terms);
    }
    // Returns the item texts of the named combo box in index order. A box with no items gives an
    // empty list, which listsFallBackOrStayEmpty compares against.
    QStringList entries(const char *list) const
    {
        QStringList texts;
        auto *box = screen.control<QComboBox>(list);
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
};

// The window on its own, over the program signed in to the provider.
struct StandaloneForm {
    // Declared before window, because window's initializer reads f.app and f.state.
    ServicesFixture &f;
    // Filled by the first callback with the account the window reports. It stays empty when no
    // account is reported, as registrationFailures checks.
    QString registered;
    // Set by the second callback the window is given.
    bool backToLogin = false;
    // The window gets the sign-up service, the shared state, a terms address and the two
    // callbacks. A QPointer becomes null if the window is destroyed first, so the destructor's
    // delete then does nothing.
    QPointer<frmRegisterNew> window{new frmRegisterNew(
        f.app->signUp, f.state, QStringLiteral("https://localhost/terms"),
        [this](const QString &account) { registered = account; }, [this] { backToLogin = true; })};
    // Built after window because of member order; it takes the window as a plain widget pointer.
    SignUpForm form{window};

    explicit StandaloneForm(ServicesFixture &fixture)
        : f(fixture)
    {
        // load fills the lists. Building a StandaloneForm therefore already asks the provider for
        // them, so list faults must be set before it, as listFailures does.
        window->load();
    }
    ~StandaloneForm() { delete window; }
};

} // namespace

// Sign-up against the local provider: the lists, the checks, the registration, and the new account at work.
class TestSignUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The window closed while the provider makes the account: the account is kept, the login window comes back
    // with its number in the user name box and says so.
    void anAccountMadeAfterTheWindowClosedIsKept()
    {
        // One provider endpoint is enough here.
        LocalProvider provider(1);
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        frnLogin *login = f.login();
        // A click on lblRegister opens the registration window, which is then found by its object
        // name.
        QTest::mouseClick(login->lblRegister, Qt::LeftButton);
        QWidget *window = findWindow(QStringLiteral("frmRegisterNew"));
        QVERIFY(window);
        const SignUpForm form{window};
        form.fill(QStringLiteral("late user"), QStringLiteral("late@x.invalid"), QStringLiteral("pass1"),
                  QStringLiteral("pass1"), QStringLiteral("India"), QStringLiteral("English"), true);
        // The next register_user request is held back 800 ms, for one request only.
        provider.set(QStringLiteral("slow_ms"), QStringLiteral("800"));
        provider.fault(QStringLiteral("register_user"), QStringLiteral("slow"), 1);
        // At 300 ms, inside the 800 ms delay, the click on Picture2 closes the window while the
        // request still waits. The timer is tied to window, so it does not fire on a window that
        // is already gone.
        QTimer::singleShot(300, window, [&form] { form.screen.click("Picture2"); });
        // Made before the click, so it records the box shown as a result of the submit.
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        form.screen.click("btnsubmit");
        // QTRY, because the answer arrives only after the delay and after the window has closed.
        QTRY_COMPARE(boxes.shown, QStringList{QStringLiteral("Thanks for registering.")});
        QTRY_VERIFY(!findWindow(QStringLiteral("frmRegisterNew")));
        QVERIFY(login->isVisible());
        // The provider's new account number reaches the login window even though the form that
        // asked for it is gone.
        QCOMPARE(login->txt_username->text(), QStringLiteral("1003"));
    }

    // A user name with a space and a dot and a password with "&": the account is made, its number goes to the
    // login window, and it logs in and calls the echo number.
    void newAccountLogsInAndCalls()
    {
        LocalProvider provider(1);
        // The SIP rig is opened on the provider's database, so the account made through the
        // provider can place the call at the end.
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        frnLogin *login = f.login();
        QVERIFY(login->lblRegister->isVisible());
        QTest::mouseClick(login->lblRegister, Qt::LeftButton);
        QWidget *window = findWindow(QStringLiteral("frmRegisterNew"));
        QVERIFY(window);
        // Opening the registration hides the login window.
        QVERIFY(!login->isVisible());
        const SignUpForm form{window};
        // The lists are loaded before the form is filled, so their contents are checked here.
        QVERIFY(form.entries("cboLanguage").contains(QStringLiteral("Hindi")));
        QVERIFY(form.entries("cboCountry").contains(QStringLiteral("India")));
        form.fill(QStringLiteral(" new user.x "), QStringLiteral("new@x.invalid"), QStringLiteral("p&ss1"),
                  QStringLiteral("p&ss1"), QStringLiteral("India"), QStringLiteral("English"), true);
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        form.screen.click("btnsubmit");
        // A plain compare: without a slow fault, the thanks box is already recorded when the click
        // returns.
        QCOMPARE(boxes.shown, QStringList{QStringLiteral("Thanks for registering.")});
        QTRY_VERIFY(!findWindow(QStringLiteral("frmRegisterNew")));
        QVERIFY(login->isVisible());
        QCOMPARE(login->txt_username->text(), QStringLiteral("1003"));
        // The login window gets only the number; the password box is left empty.
        QVERIFY(login->txt_password->text().isEmpty());
        // The provider keeps the target of the last register_user request, query string included.
        const QString target = provider.get(QStringLiteral("target.register_user"));
        QVERIFY2(target.contains(QStringLiteral("?newusername=new%20user")), qPrintable(target));
        // The empty mobile phone field is still sent, as an empty parameter between two others.
        QVERIFY(target.contains(QStringLiteral("&mobilephone=&")));
        // The new password went to the provider, never to the log.
        QVERIFY(!f.logText().contains(QStringLiteral("p%26ss1")));
        QVERIFY(f.logText().contains(QStringLiteral("newpassword=****")));

        // A new account starts without credit, and the registrar refuses calls without it: the account is
        // recharged first.
        provider.setBalance(QStringLiteral("1003"), QStringLiteral("5"));
        // The login uses the password as typed, not its encoded form.
        f.logIn(QStringLiteral("1003"), QStringLiteral("p&ss1"));
        QVERIFY(f.app->window.isVisible());
        const Screen screen{f.app->window};
        screen.dial(QStringLiteral("9000"));
        // The long timeout allows for call setup through the SIP rig.
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: 9000"), 10000);
        // After the click on Picture13, Picture6 must come back within 10 s.
        screen.click("Picture13");
        QTRY_VERIFY_WITH_TIMEOUT(screen.shown("Picture6"), 10000);
    }

    // Each row starts from a set of fields that all pass and spoils exactly one of them, so only
    // one check can fail.
    void fieldChecks_data()
    {
        QTest::addColumn<QStringList>("fields"); // user, email, password, confirmation, country, language
        QTest::addColumn<bool>("terms");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QStringList all{QStringLiteral("u"),  QStringLiteral("e"),     QStringLiteral("Pw"),
                              QStringLiteral("Pw"), QStringLiteral("India"), QStringLiteral("Hindi")};
        // Gives a copy of all with one field replaced, empty by default. For example, without(3,
        // "pw") gives u, e, Pw, pw, India, Hindi.
        const auto without = [&all](int index, const QString &value = QString()) {
            QStringList fields = all;
            fields[index] = value;
            return fields;
        };
        QTest::newRow("user") << without(0) << true << QStringLiteral("Please Enter Username")
                              << QStringLiteral("txt_username");
        QTest::newRow("email") << without(1) << true << QStringLiteral("Please Enter Email Address")
                               << QStringLiteral("txt_email");
        QTest::newRow("password") << without(2) << true << QStringLiteral("Please Enter Password")
                                  << QStringLiteral("txt_password");
        QTest::newRow("confirmation") << without(3) << true << QStringLiteral("Please Confirm Password")
                                      << QStringLiteral("txt_confirmPassword");
        // "pw" against "Pw" must fail, so the passwords are compared with letter case.
        QTest::newRow("letter case differs")
            << without(3, QStringLiteral("pw")) << true << QStringLiteral("Passwords do not match")
            << QStringLiteral("txt_confirmPassword");
        QTest::newRow("country") << without(4) << true << QStringLiteral("Please select your country.")
                                 << QStringLiteral("cboCountry");
        QTest::newRow("language") << without(5) << true << QStringLiteral("Please select your language.")
                                  << QStringLiteral("cboLanguage");
        // All fields pass and only the terms box is left unticked.
        QTest::newRow("terms") << all << false
                               << QStringLiteral(
                                      "You must agree to the terms of use by selecting the provided checkbox.")
                               << QStringLiteral("chkTOS");
    }
    // The first field that does not pass says so and takes the focus; nothing is sent.
    void fieldChecks()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, terms);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        LocalProvider provider(1);
        ServicesFixture f(provider);
        StandaloneForm standalone(f);
        // The row's fields are passed in column order: user, email, password, confirmation,
        // country, language.
        standalone.form.fill(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], terms);
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        standalone.form.screen.click("btnsubmit");
        QCOMPARE(boxes.shown, QStringList{message});
        // With no focus widget the name counts as empty, so a row that expects a control fails
        // instead of crashing.
        QCOMPARE(standalone.window->focusWidget() ? standalone.window->focusWidget()->objectName() : QString(), focus);
        // No register_user request reached endpoint 0: a failed check sends nothing.
        QCOMPARE(provider.hits(QStringLiteral("register_user"), 0), 0);
    }

    // Enter registers from every control of the window, once: here the empty form's first check answers.
    void enterRegistersFromEveryControl_data()
    {
        QTest::addColumn<QString>("control");
        // txt_mobilePhone is also in this list, although fill never touches it.
        for (const char *control :
             {"txt_username", "txt_mobilePhone", "cboCountry", "cboLanguage", "chkTOS", "btnsubmit"})
            QTest::newRow(control) << QString::fromLatin1(control);
    }
    void enterRegistersFromEveryControl()
    {
        QFETCH(QString, control);
        LocalProvider provider(1);
        ServicesFixture f(provider);
        StandaloneForm standalone(f);
        // The window must be shown and active before key focus and QApplication::focusWidget mean
        // anything.
        standalone.window->show();
        standalone.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(standalone.window));
        standalone.window->findChild<QWidget *>(control)->setFocus();
        // QTRY, because focus is applied through the event loop.
        QTRY_VERIFY(QApplication::focusWidget());
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The form is empty, so the user name check is the one that answers.
        QTRY_COMPARE(boxes.shown, QStringList{QStringLiteral("Please Enter Username")});
        // The wait gives time for a second handling of the same Return to show a second box;
        // exactly one must be recorded.
        QTest::qWait(100);
        QCOMPARE(boxes.shown.size(), 1);
    }

    // No list addresses: the built-in lists at once. A list with no entries stays empty.
    void listsFallBackOrStayEmpty()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        // With no language addresses, the built-in list is used at once: 19 entries, the sixth
        // (index 5) being "France".
        f.state.GetLanguagesUrls.clear();
        // The countries come from the provider, as a canned answer whose list element is empty.
        f.state.GetCountriesUrls = {provider.url(0, QStringLiteral("/norvel/getcountries"))};
        provider.set(QStringLiteral("canned.getcountries"), QStringLiteral("<countries></countries>"));
        StandaloneForm standalone(f);
        QCOMPARE(standalone.form.entries("cboLanguage").size(), 19);
        QCOMPARE(standalone.form.entries("cboLanguage").at(5), QStringLiteral("France"));
        // An answer with no entries leaves the box empty instead of falling back to the built-in
        // list.
        QCOMPARE(standalone.form.entries("cboCountry"), QStringList());
        QVERIFY(f.logText().contains(QStringLiteral(":No countries found\n")));
    }

    void listFailures_data()
    {
        // Each row pairs a getcountries fault kind with the log line, and its code, that it must
        // produce.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("refused") << QStringLiteral("err")
                                 << QStringLiteral("Get Countries API failed. (5026), Critical Error (");
        QTest::newRow("bad XML") << QStringLiteral("badxml")
                                 << QStringLiteral("Get Countries API failed. (5027), Bad XML");
        QTest::newRow("no list") << QStringLiteral("missingnode")
                                 << QStringLiteral("Get Countries API failed. (5028), Invalid XML");
        QTest::newRow("blank") << QStringLiteral("empty")
                               << QStringLiteral("Get Countries API failed. (5029), Blank Response");
    }
    void listFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, logLine);
        LocalProvider provider(1);
        ServicesFixture f(provider);
        // Given without a count, so every getcountries request gets this fault.
        provider.fault(QStringLiteral("getcountries"), fault);
        StandaloneForm standalone(f);
        // After any of these failures the built-in country list of 210 entries, ending with
        // "Zimbabwe", is used.
        QCOMPARE(standalone.form.entries("cboCountry").size(), 210);
        QCOMPARE(standalone.form.entries("cboCountry").constLast(), QStringLiteral("Zimbabwe"));
        // The expected text is matched right after a ':' in the log.
        QVERIFY2(f.logText().contains(QLatin1Char(':') + logLine), qPrintable(logLine));
    }

    void registrationFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");
        // Only the refusal brings the provider's error text into the message; the other rows end
        // at "registration failed: ".
        QTest::newRow("refused") << QStringLiteral("err")
                                 << QStringLiteral("registration failed: ERR: Service refused the request")
                                 << QStringLiteral("Register User API failed. (5016), Critical Error (");
        QTest::newRow("bad XML") << QStringLiteral("badxml") << QStringLiteral("registration failed: ")
                                 << QStringLiteral("Register User API failed. (5017), Bad XML");
        QTest::newRow("no number") << QStringLiteral("missingnode") << QStringLiteral("registration failed: ")
                                   << QStringLiteral("Register User API failed. (5018), Invalid XML");
        QTest::newRow("blank") << QStringLiteral("empty") << QStringLiteral("registration failed: ")
                               << QStringLiteral("Register User API failed. (5019), Blank Response");
    }
    // A failure says so, keeps the form, and moves no address to the front of the list.
    void registrationFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        LocalProvider provider(2);
        ServicesFixture f(provider);
        provider.fault(QStringLiteral("register_user"), fault);
        const QStringList urls{provider.url(0, QStringLiteral("/norvel/register_user")),
                               provider.url(1, QStringLiteral("/norvel/register_user"))};
        f.state.RegisterUserUrls = urls;
        StandaloneForm standalone(f);
        // Every field passes the checks, so the request is really sent and the fault is reached.
        standalone.form.fill(QStringLiteral("u"), QStringLiteral("e"), QStringLiteral("pw"), QStringLiteral("pw"),
                             QStringLiteral("India"), QStringLiteral("Hindi"), true);
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        standalone.form.screen.click("btnsubmit");
        QCOMPARE(boxes.shown, QStringList{message});
        // The QPointer is still set, so the window was neither closed nor deleted by the failure.
        QVERIFY(standalone.window && standalone.window->isVisible());
        QCOMPARE(standalone.form.screen.control<QLineEdit>("txt_username")->text(), QStringLiteral("u"));
        QVERIFY(standalone.registered.isEmpty());
        // The addresses are still in their original order.
        QCOMPARE(f.state.RegisterUserUrls, urls);
        QVERIFY2(f.logText().contains(QLatin1Char(':') + logLine), qPrintable(logLine));
        QVERIFY(f.logText().contains(
            QStringLiteral(":---------------------UNABLE TO REGISTER NEW USER-------------------\n")));
    }

    // Closing the window while a list loads stops the load there: the second list is never asked for.
    void closingDuringTheLoad()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        // The first getlanguages request is held back 600 ms.
        provider.set(QStringLiteral("slow_ms"), QStringLiteral("600"));
        provider.fault(QStringLiteral("getlanguages"), QStringLiteral("slow"), 1);
        bool back = false;
        // Built directly, with an empty terms address and a register callback that does nothing.
        // The QPointer shows whether the window has destroyed itself.
        QPointer<frmRegisterNew> window = new frmRegisterNew(
            f.app->signUp, f.state, QString(), [](const QString &) {}, [&back] { back = true; });
        // Fires at 200 ms while load still waits on the slow languages request; it is tied to
        // window, so it does not run after the window is gone.
        QTimer::singleShot(200, window, [window] { Screen(*window).click("Picture2"); });
        // load starts after the timer is set, so the close lands in the middle of the load.
        window->load();
        // The window has been destroyed, which clears the QPointer.
        QTRY_VERIFY(!window);
        QVERIFY(back);
        // getcountries was never requested, so the countries are asked for only after the
        // languages, and only if the window is still open.
        QCOMPARE(provider.hits(QStringLiteral("getcountries"), 0), 0);
    }
};

QV_TEST_MAIN(TestSignUp)
#include "tst_sign_up.moc"
