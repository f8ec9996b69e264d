/*
 * Drives the installer upgrade path under Qt Test, from signed test installers served by a local
 * provider process up to a full upgrade to the next version. initTestCase must run first: it
 * builds the downloads folder and starts the shared provider, and every later slot changes that
 * provider through set and fault calls. InstallerDownload, the upgrade window, the login load's
 * upgrade question and the external launcher are each driven on their own. Results are read back
 * through signal spies, the fixture's log text, provider hit counts and the private temporary
 * folder. That folder must hold no installer or signature after any failure.
 */
#include "chrome/picture_button.h"
#include "core/file_helpers.h"
#include "launcher/launcher_window.h"
#include "login/login_loader.h"
#include "login/login_window.h"
#include "shell/application.h"
#include "support/api_fixture.h"
#include "support/day_log.h"
#include "support/fake_secret_store.h"
#include "support/local_provider.h"
#include "support/signed_installers.h"
#include "support/test_home.h"
#include "support/window_helpers.h"
#include "upgrade/installer_download.h"
#include "upgrade/upgrade_window.h"

#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

// The upgrade: the installer's download from the local provider with every fault it can play, its signature,
// the upgrade window's questions, the launcher, and one whole upgrade from this version to the next.
class TestUpgrade : public QObject {
    Q_OBJECT

    static constexpr char latest[] = "1.0.1";

    // Builds and signs the test installers, and its folder holds the downloads folder; its static
    // marker calls show which installer last ran.
    SignedInstallers m_installers;
    // The folder the provider serves, filled in initTestCase with each installer beside its name
    // plus ".sig".
    QString m_downloads;
    // Started once with two ports, indexed 0 and 1 by url, port and hits; its settings and faults
    // persist across slots until a slot changes them again.
    std::unique_ptr<LocalProvider> m_provider;

    static QByteArray contents(const QString &path)
    {
        // A file that cannot be opened reads as an empty array, so a missing file compares equal
        // to an empty one.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // On failure these macros mark the test failed and return from this helper only; the
        // caller then goes on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QString url(int port, const QString &file) const
    {
        // Every installer and signature is fetched under /downloads/ on the port with the given
        // index.
        return m_provider->url(port, QStringLiteral("/downloads/") + file);
    }
    static bool leftNothing()
    {
        // Only the two fixed names in the private temporary folder are checked; any other file
        // there is not looked at.
        const QString folder = PrivateTempFolder();
        return !QFile::exists(folder + QLatin1Char('/') + QLatin1String(InstallerFileName)) &&
               !QFile::exists(folder + QLatin1Char('/') + QLatin1String(InstallerSignatureFileName));
    }
    // The upgrade window on the test's provider, counting the returns to the login and the ends of the program;
    // its launcher does not exist.
    static frmUpgrade *upgradeWindow(ApiFixture &api, int &backAtLogin, int &ended)
    {
        // The launcher path does not exist, so any attempt to start the launcher fails;
        // launcherMissing relies on this. The callbacks hold the counters by reference, so the
        // counters must outlive the window.
        return new frmUpgrade({api.state,
                               api.log,
                               {PrivateTempFolder(), api.deployment.InstallerPublicKey, api.deployment.ExtraCaFile},
                               QStringLiteral("/nonexistent/Launcher"),
                               [&backAtLogin] { ++backAtLogin; },
                               [&ended] {
                                   ++ended;
                               }});
    }
    // Puts a checked installer and its signature where the launcher looks.
    void placeInstaller(const QString &name)
    {
        // Copies from the downloads folder into the fixed names the launcher reads, so the
        // launcher sees exactly the bytes and signature that were served.
        const QString folder = PrivateTempFolder();
        QVERIFY(!folder.isEmpty());
        write(folder + QLatin1Char('/') + QLatin1String(InstallerFileName),
              contents(m_downloads + QLatin1Char('/') + name));
        write(folder + QLatin1Char('/') + QLatin1String(InstallerSignatureFileName),
              contents(m_downloads + QLatin1Char('/') + name + QStringLiteral(".sig")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Kept under the installers' own folder, so the downloads and the made files share one
        // place.
        m_downloads = m_installers.folder() + QStringLiteral("/downloads");
        QVERIFY(QDir().mkpath(m_downloads));
        // Makes an installer carrying the marker, signs it for the version with the deployment's
        // key or with the other key, then moves the installer and its signature into the downloads
        // folder. A failing QVERIFY returns from this lambda only.
        const auto make = [this](const QString &name, const QString &version, const QByteArray &marker, bool otherKey) {
            const QString made = m_installers.make(name, version, marker);
            QVERIFY(!made.isEmpty());
            QVERIFY(m_installers.sign(made, version, otherKey));
            QVERIFY(QFile::rename(made, m_downloads + QLatin1Char('/') + name));
            QVERIFY(QFile::rename(made + QStringLiteral(".sig"),
                                  m_downloads + QLatin1Char('/') + name + QStringLiteral(".sig")));
        };
        // The marker "good" is what installedMarker reports once this installer has run, as the
        // launcher test checks.
        make(QStringLiteral("good.run"), QLatin1String(latest), "good", false);
        // Another good installer, larger, whose bytes must never mix with the first's.
        make(QStringLiteral("other.run"), QLatin1String(latest), QByteArray(300000, 'o'), false);
        // Signed with the other key, so its signature is well formed but must not match the
        // deployment's key.
        make(QStringLiteral("foreign.run"), QLatin1String(latest), "foreign", true);
        // Signed with the right key but for 1.0.0, so a check bound to the latest version must
        // reject it.
        make(QStringLiteral("old.run"), QStringLiteral("1.0.0"), "old", false);
        // Flips the lowest bit of the middle byte of good.run, for example byte 500 of a 1000-byte
        // file. Reusing good.run's signature leaves a signature that no longer matches these
        // bytes.
        QByteArray tampered = contents(m_downloads + QStringLiteral("/good.run"));
        tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
        write(m_downloads + QStringLiteral("/tampered.run"), tampered);
        QVERIFY(QFile::copy(m_downloads + QStringLiteral("/good.run.sig"),
                            m_downloads + QStringLiteral("/tampered.run.sig")));
        // Two ports, so a case can give a first and a second address; the server is told which
        // folder to serve.
        m_provider = std::make_unique<LocalProvider>(2, QStringLiteral("server"),
                                                     QStringList{QStringLiteral("--downloads"), m_downloads});
        // An address that never answers within the test; a drip slow enough to cancel in the middle of it.
        m_provider->set(QStringLiteral("noanswer_seconds"), QStringLiteral("30"));
        // At 100 ms per step, other.run's 300000 bytes take long enough to arrive that a cancel
        // lands in the middle.
        m_provider->set(QStringLiteral("drip_ms"), QStringLiteral("100"));
    }

    // Each address in turn; the installer kept is one address's whole answer and only when it is signed for the
    // latest version by the deployment's key. Whatever fails leaves no file.
    void download_data()
    {
        QTest::addColumn<QStringList>("addresses"); // file names on the provider's ports 0 and 1, or "dead"
        QTest::addColumn<QString>("fault");         // endpoint:kind[:count] on port 0
        QTest::addColumn<QString>("outcome");       // the file whose bytes arrived, or the failure code
        const QString none;
        // The simplest case: one signed address, no fault, and the bytes kept are good.run's.
        QTest::newRow("signed") << QStringList{QStringLiteral("good.run")} << none << QStringLiteral("good.run");
        QTest::newRow("first address dead, second good")
            << QStringList{QStringLiteral("dead"), QStringLiteral("good.run")} << none << QStringLiteral("good.run");
        // other.run is cut short on port 0, so only the second address's good.run may be kept,
        // never a mix of the two.
        QTest::newRow("first cut short, second good")
            << QStringList{QStringLiteral("other.run"), QStringLiteral("good.run")}
            << QStringLiteral("download:truncated") << QStringLiteral("good.run");
        QTest::newRow("first 404, second good") << QStringList{QStringLiteral("good.run"), QStringLiteral("other.run")}
                                                << QStringLiteral("download:notfound") << QStringLiteral("other.run");
        QTest::newRow("first badly signed, second good")
            << QStringList{QStringLiteral("good.run"), QStringLiteral("other.run")} << QStringLiteral("signature:bad")
            << QStringLiteral("other.run");
        QTest::newRow("no Content-Length") << QStringList{QStringLiteral("other.run")}
                                           << QStringLiteral("download:chunked") << QStringLiteral("other.run");
        QTest::newRow("slow drip") << QStringList{QStringLiteral("other.run")} << QStringLiteral("download:drip")
                                   << QStringLiteral("other.run");
        QTest::newRow("redirected to a mirror") << QStringList{QStringLiteral("good.run")}
                                                << QStringLiteral("download:redirect:3") << QStringLiteral("good.run");
        // Without a count the redirect fault gets -1 below and keeps redirecting, so the first
        // address is given up and the second is used.
        QTest::newRow("redirected without end, second good")
            << QStringList{QStringLiteral("other.run"), QStringLiteral("good.run")}
            << QStringLiteral("download:redirect") << QStringLiteral("good.run");
        // A redirect to plain HTTP is not followed, and the download fails with the same code as
        // the other transport failures.
        QTest::newRow("redirected to plain HTTP") << QStringList{QStringLiteral("good.run")}
                                                  << QStringLiteral("download:redirecthttp") << QStringLiteral("4444");
        QTest::newRow("404 only") << QStringList{QStringLiteral("good.run")} << QStringLiteral("download:notfound")
                                  << QStringLiteral("4444");
        QTest::newRow("no answer") << QStringList{QStringLiteral("good.run")} << QStringLiteral("download:noanswer")
                                   << QStringLiteral("4444");
        QTest::newRow("cut short") << QStringList{QStringLiteral("other.run")} << QStringLiteral("download:truncated")
                                   << QStringLiteral("4444");
        // Both addresses are good, yet the outcome is 5041 and the second port's hits stay
        // unchanged below, so this error ends the download without trying the next address.
        QTest::newRow("error page ends at once") << QStringList{QStringLiteral("good.run"), QStringLiteral("good.run")}
                                                 << QStringLiteral("download:err") << QStringLiteral("5041");
        QTest::newRow("bad signature") << QStringList{QStringLiteral("good.run")} << QStringLiteral("signature:bad")
                                       << QStringLiteral("5042");
        QTest::newRow("missing signature") << QStringList{QStringLiteral("good.run")}
                                           << QStringLiteral("signature:notfound") << QStringLiteral("5042");
        // The signature is good.run's own, so only the changed bit separates this from a success.
        QTest::newRow("one byte flipped")
            << QStringList{QStringLiteral("tampered.run")} << none << QStringLiteral("5042");
        QTest::newRow("signed by another key")
            << QStringList{QStringLiteral("foreign.run")} << none << QStringLiteral("5042");
        QTest::newRow("older version offered as the latest")
            << QStringList{QStringLiteral("old.run")} << none << QStringLiteral("5042");
        // An empty address list fails with the transport code without any request.
        QTest::newRow("no address") << QStringList{} << none << QStringLiteral("4444");
        // Replaced with http: below, and refused before any request reaches port 0.
        QTest::newRow("plain HTTP address") << QStringList{QStringLiteral("http")} << none << QStringLiteral("4444");
    }
    void download()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        // The provider is shared, so both endpoints on port 0 are set back to "none" before each
        // case; otherwise a fault from an earlier row would still apply.
        for (const char *endpoint : {"download", "signature"})
            m_provider->fault(QStringLiteral("%1@%2").arg(QLatin1String(endpoint)).arg(m_provider->port(0)),
                              QStringLiteral("none"));
        // Splits "endpoint:kind[:count]" on colons. For example "download:redirect:3" sets kind
        // redirect with count 3 on download at port 0's number, while "download:redirect" passes
        // -1.
        if (!fault.isEmpty())
            m_provider->fault(
                fault.section(QLatin1Char(':'), 0, 0) + QStringLiteral("@%1").arg(m_provider->port(0)),
                fault.section(QLatin1Char(':'), 1, 1),
                fault.section(QLatin1Char(':'), 2).isEmpty() ? -1 : fault.section(QLatin1Char(':'), 2).toInt());
        // Hit counts from before the run; the 5041 and http checks compare against them.
        const int firstHits = m_provider->hits(QStringLiteral("download"), 0);
        const int secondHits = m_provider->hits(QStringLiteral("download"), 1);

        ApiFixture api;
        api.state.LatestVersion = QLatin1String(latest);
        // A short receive timeout, so the provider's 30-second no-answer fault ends in a timeout
        // well within the 20000 wait below.
        api.state.ReceiveTimeout = 1000;
        // The list index is also the port index: "dead" becomes the provider's dead address,
        // "http" becomes good.run's URL on that port with https: replaced by http:, and any other
        // name is fetched from port i.
        for (int i = 0; i < addresses.size(); ++i)
            api.state.UpgradeUrlList
                << (addresses.at(i) == QLatin1String("dead") ? LocalProvider::deadUrl()
                    : addresses.at(i) == QLatin1String("http")
                        ? url(i, QStringLiteral("good.run")).replace(QStringLiteral("https:"), QStringLiteral("http:"))
                        : url(i, addresses.at(i)));
        InstallerDownload download(
            api.state, api.log, {PrivateTempFolder(), api.deployment.InstallerPublicKey, api.deployment.ExtraCaFile});
        QSignalSpy completed(&download, &InstallerDownload::completed);
        QSignalSpy failed(&download, &InstallerDownload::failed);
        QList<qint64> maxima;
        // Every progress maximum is kept, so the chunked case can check what was shown while no
        // size was known.
        connect(&download, &InstallerDownload::progressed, this,
                [&maxima](const QString &, qint64, qint64 maximum) { maxima << maximum; });
        download.start();
        // Exactly one outcome signal must arrive; both or neither fails the wait.
        QTRY_VERIFY_WITH_TIMEOUT(completed.size() + failed.size() == 1, 20000);

        const QString log = api.logText();
        // Each address tried must appear in the log as a ":URL =" line. 5041 is exempt because its
        // second address is never tried.
        for (const QString &address : std::as_const(api.state.UpgradeUrlList))
            QVERIFY2(log.contains(QStringLiteral(":URL =") + address + QLatin1Char('\n')) ||
                         outcome == QLatin1String("5041"),
                     qPrintable(address));
        // Names ending in ".run" are successes; any other outcome is a failure code.
        if (outcome.endsWith(QLatin1String(".run"))) {
            QCOMPARE(completed.size(), 1);
            // Both the installer and its signature must be byte for byte the named file's, which
            // rules out mixing bytes from two addresses.
            QCOMPARE(contents(download.installerPath()), contents(m_downloads + QLatin1Char('/') + outcome));
            QCOMPARE(contents(download.signaturePath()),
                     contents(m_downloads + QLatin1Char('/') + outcome + QStringLiteral(".sig")));
            QVERIFY(log.contains(QStringLiteral(":RESULT = Download Started...\n")));
            QVERIFY(log.contains(QStringLiteral(":Upgrade Download Successful.\n")));
            if (fault == QLatin1String("download:chunked"))
                QVERIFY2(maxima.contains(0) && maxima.last() == 100, "busy while no size is known, full at the end");
            return;
        }
        // From here the case is a failure: the code must come in the signal, in the state's last
        // error and in the log, and no file may be left behind.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), outcome);
        QCOMPARE(api.state.LastErrorCode, outcome);
        QVERIFY(leftNothing());
        QVERIFY(log.contains(QStringLiteral(":Upgrade API failed. (") + outcome + QStringLiteral("),")));
        if (outcome == QLatin1String("5042"))
            QVERIFY(log.contains(QStringLiteral(":Upgrade API failed. (5042),Installer signature not valid\n")));
        // The second port's hits must not have grown, so the second address was never requested.
        if (outcome == QLatin1String("5041"))
            QCOMPARE(m_provider->hits(QStringLiteral("download"), 1), secondHits);
        if (fault == QLatin1String("download:noanswer"))
            QVERIFY(log.contains(QStringLiteral("),The operation timed out\n")));
        // The refusal is logged, and port 0's download hits are unchanged, so no request was made
        // over plain HTTP.
        if (addresses == QStringList{QStringLiteral("http")}) {
            QVERIFY(
                log.contains(QStringLiteral("),Address refused: installers are downloaded over https only (http)\n")));
            QCOMPARE(m_provider->hits(QStringLiteral("download"), 0), firstHits);
        }
    }

    // Without a key in the deployment settings nothing is ever trusted.
    void noKeyTrustsNothing()
    {
        ApiFixture api;
        api.state.LatestVersion = QLatin1String(latest);
        api.state.UpgradeUrlList = {url(0, QStringLiteral("good.run"))};
        // The empty public key is the only difference from a normal download.
        InstallerDownload download(api.state, api.log, {PrivateTempFolder(), QString(), api.deployment.ExtraCaFile});
        QSignalSpy failed(&download, &InstallerDownload::failed);
        download.start();
        // Hits are read once the download has started; equal counts afterwards show the download
        // endpoint was never asked.
        const int hits = m_provider->hits(QStringLiteral("download"), 0);
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("5042"));
        QVERIFY(leftNothing());
        // Not even downloaded.
        QCOMPARE(m_provider->hits(QStringLiteral("download"), 0), hits);
        QVERIFY(api.logText().contains(
            QStringLiteral("(5042),No installer key in the deployment settings: no upgrade is started\n")));
    }

    // The window's questions after a failure and a cancel, by policy; the cancel cannot be pressed meanwhile.
    void windowQuestions_data()
    {
        // OPTIONAL or MANDATORY, set as the state's upgrade policy.
        QTest::addColumn<QString>("policy");
        // Whether the case cancels a slow download instead of waiting for a signature failure.
        QTest::addColumn<bool>("cancel");
        // The message box button the handler presses: cmdYes or cmdNo.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        // The line expected in the log, or empty when the row checks none.
        QTest::addColumn<QString>("logLine");
        // Whether the program-ending callback runs instead of the return to the login.
        QTest::addColumn<bool>("ends");
        QTest::newRow("optional failure, go on")
            << QStringLiteral("OPTIONAL") << false << QStringLiteral("cmdYes")
            << QStringLiteral("Optional upgrade failed (5042) Continue?")
            << QStringLiteral("-----------------------Optional Upgrade Failed (5042) -----------------------") << false;
        QTest::newRow("optional failure, end")
            << QStringLiteral("OPTIONAL") << false << QStringLiteral("cmdNo")
            << QStringLiteral("Optional upgrade failed (5042) Continue?") << QString() << true;
        QTest::newRow("mandatory failure")
            << QStringLiteral("MANDATORY") << false << QStringLiteral("cmdYes")
            << QStringLiteral("Mandatory upgrade failed (5042) Please try again.")
            << QStringLiteral("-----------------------Mandatory Upgrade Failed (5042) ----------------------") << true;
        QTest::newRow("optional cancel, go on")
            << QStringLiteral("OPTIONAL") << true << QStringLiteral("cmdYes")
            << QStringLiteral("Optional upgrade cancelled. Continue?")
            << QStringLiteral(
                   "-----------------------Optional Upgrade Failed (5043),User Cancelled Download-------------------")
            << false;
        QTest::newRow("mandatory cancel")
            << QStringLiteral("MANDATORY") << true << QStringLiteral("cmdYes")
            << QStringLiteral("Mandatory upgrade cancelled.")
            << QStringLiteral(
                   "-----------------------Mandatory Upgrade Failed (5043), User Cancelled Download-------------------")
            << true;
    }
    void windowQuestions()
    {
        QFETCH(QString, policy);
        QFETCH(bool, cancel);
        QFETCH(QString, button);
        QFETCH(QString, question);
        QFETCH(QString, logLine);
        QFETCH(bool, ends);
        // Cancel rows drip other.run slowly so there is time to click cancel; failure rows serve
        // tampered.run so the check fails with 5042.
        m_provider->fault(QStringLiteral("download@%1").arg(m_provider->port(0)),
                          cancel ? QStringLiteral("drip") : QStringLiteral("none"));
        ApiFixture api;
        api.state.LatestVersion = QLatin1String(latest);
        api.state.UpgradePolicy = policy;
        api.state.UpgradeUrlList = {url(0, cancel ? QStringLiteral("other.run") : QStringLiteral("tampered.run"))};
        int backAtLogin = 0;
        int ended = 0;
        // The window deletes itself when the login goes on, so a QPointer watches it, and the
        // final delete does nothing once it is gone.
        auto *window = upgradeWindow(api, backAtLogin, ended);
        QPointer<frmUpgrade> guard(window);
        window->showAndDownload();
        // The label is set before showAndDownload returns, ahead of any download event.
        QCOMPARE(window->Label2->text(), QStringLiteral("Downloading Upgrade ..."));
        if (cancel) {
            // Progress text of the form "... KB Of ... MB Downloaded" shows bytes are flowing, so
            // the cancel click below comes during the download.
            QTRY_VERIFY_WITH_TIMEOUT(window->lblProg->text().contains(QLatin1String(" KB Of ")), 10000);
            QVERIFY(window->lblProg->text().endsWith(QLatin1String(" MB Downloaded")));
        }
        QString shown;
        bool cancelDisabled = false;
        // Runs while the box is shown: it records the box's message and whether the cancel picture
        // is disabled at that moment, and the helper then presses the given button.
        whenMessageBoxShows(button, [&](QWidget *box) {
            shown = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
            cancelDisabled = !window->Picture40->isEnabled();
        });
        // Picture40 is the window's cancel control.
        if (cancel)
            QTest::mouseClick(window->Picture40, Qt::LeftButton);
        // Exactly one of the two callbacks must have run by the end.
        QTRY_VERIFY_WITH_TIMEOUT(ended + backAtLogin == 1, 15000);
        QCOMPARE(shown, question);
        QVERIFY(cancelDisabled);
        QCOMPARE(ended, ends ? 1 : 0);
        QVERIFY(leftNothing());
        // The "optional failure, end" row has an empty log line, so no log check is made for it.
        if (!logLine.isEmpty())
            QVERIFY2(api.logText().contains(QLatin1Char(':') + logLine + QLatin1Char('\n')), qPrintable(logLine));
        if (!ends)
            QTRY_VERIFY(guard.isNull()); // hidden and gone: the login goes on
        delete guard;
    }

    // A checked download whose launcher cannot start is a failure like any other, and leaves nothing.
    void launcherMissing()
    {
        // good.run passes every check, so the only failure left is starting the launcher at the
        // window's missing path.
        ApiFixture api;
        api.state.LatestVersion = QLatin1String(latest);
        api.state.UpgradeUrlList = {url(0, QStringLiteral("good.run"))};
        int backAtLogin = 0;
        int ended = 0;
        auto *window = upgradeWindow(api, backAtLogin, ended);
        QString shown;
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&](QWidget *box) {
            shown = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
        });
        window->showAndDownload();
        QTRY_COMPARE_WITH_TIMEOUT(backAtLogin, 1, 15000);
        // The launcher failure is reported like a download failure, with the transport code, and
        // Yes returns to the login.
        QCOMPARE(shown, QStringLiteral("Optional upgrade failed (4444) Continue?"));
        QVERIFY(leftNothing());
    }

    // The upgrade question at the login window's load, as the load's host sees it: an optional upgrade refused
    // goes on to the login window; a mandatory one refused is asked again up to three times and then ends the
    // program; Yes, at the first question or a repeated one, hands over to the upgrade window.
    void upgradeQuestionAtTheLoad_data()
    {
        // The provider's minimum version: 1.0.0, below the latest, makes the upgrade optional;
        // equal to the latest makes it mandatory.
        QTest::addColumn<QString>("minimum");
        // Answers given to the questions in order; any question past the list is answered No.
        QTest::addColumn<QStringList>("answers");
        // How many questions the host must have been asked.
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("upgrading");
        QTest::addColumn<bool>("exiting");
        const QString optional = QStringLiteral("1.0.0");
        const QString mandatory = QLatin1String(latest);
        const QString yes = QStringLiteral("Yes");
        const QString no = QStringLiteral("No");
        QTest::newRow("optional, No: the login") << optional << QStringList{no} << 1 << false << false;
        QTest::newRow("optional, Yes: the upgrade") << optional << QStringList{yes} << 1 << true << false;
        QTest::newRow("mandatory, Yes: the upgrade") << mandatory << QStringList{yes} << 1 << true << false;
        QTest::newRow("mandatory, No then Yes: the upgrade")
            << mandatory << QStringList{no, no, yes} << 3 << true << false;
        QTest::newRow("mandatory, No four times: the end")
            << mandatory << QStringList{no, no, no, no} << 4 << false << true;
    }
    void upgradeQuestionAtTheLoad()
    {
        QFETCH(QString, minimum);
        QFETCH(QStringList, answers);
        QFETCH(int, questions);
        QFETCH(bool, upgrading);
        QFETCH(bool, exiting);
        // Stands in for the login load's host: it records the questions, answers from the list,
        // fails the test on any failure notice and counts upgrade window requests.
        struct Host : LoginLoadHost {
            QStringList answers;
            QStringList asked;
            int upgradeWindows = 0;
            bool loginHidden = false;
            bool splashClosed = false;
            QString ask(const QString &question) override
            {
                asked << question;
                // The answer for question n is the list's n-th entry. For "No four times" the four
                // answers cover the first question and three repeats, and the load then ends the
                // program.
                return answers.value(asked.size() - 1, QStringLiteral("No"));
            }
            void notifyFailure(const QString &message) override { QFAIL(qPrintable(message)); }
            void closeSplash() override { splashClosed = true; }
            void hideLoginWindow() override { loginHidden = true; }
            // Counts each request and always reports that the window was shown.
            bool showUpgradeWindow() override { return ++upgradeWindows > 0; }
        } host;
        host.answers = answers;
        // The provider reports these versions to the load's requests; they are set back to 1.0.0
        // right after the load, before any check that could end the slot early.
        m_provider->set(QStringLiteral("latest_version"), QLatin1String(latest));
        m_provider->set(QStringLiteral("minimum_version"), minimum);
        ApiFixture api;
        api.state.AuthUrls = {m_provider->url(0, QStringLiteral("/auth"))};
        api.state.ProvisionUrls = {m_provider->url(0, QStringLiteral("/norvel/provision?"))};
        // The tag is "VIS" only when the login goes on, and empty when an upgrade starts or the
        // program ends.
        const QString tag = RunLoginLoad(api.state, api.session, api.provisioning, host);
        m_provider->set(QStringLiteral("latest_version"), QStringLiteral("1.0.0"));
        m_provider->set(QStringLiteral("minimum_version"), QStringLiteral("1.0.0"));

        QCOMPARE(host.asked.size(), questions);
        QCOMPARE(host.asked.first(), QStringLiteral("A new version exists would you like to upgrade?"));
        // Every question after the first is the mandatory repeat.
        for (const QString &again : host.asked.mid(1))
            QCOMPARE(again,
                     QStringLiteral("Upgrade is required for the service to work.  Go back to the Upgrade Screen?"));
        QCOMPARE(host.upgradeWindows, upgrading ? 1 : 0);
        QCOMPARE(tag, upgrading || exiting ? QString() : QStringLiteral("VIS"));
        QCOMPARE(api.state.AppExiting, exiting);
        QVERIFY(host.splashClosed);
    }

    // The launcher runs the installer it checked, and refuses one that changed after the softphone checked it,
    // one without a signature, and a folder that others may write to. It says why on its error output.
    void launcher_data()
    {
        // How the installer is changed during the launcher's wait: flip, unsign, open, or nothing.
        QTest::addColumn<QString>("change");
        // Text the launcher must write on its error output, or empty when the installer must run.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("checked installer runs") << QString() << QString();
        QTest::newRow("changed after the softphone's check")
            << QStringLiteral("flip") << QStringLiteral("Installer signature not valid");
        QTest::newRow("signature gone") << QStringLiteral("unsign") << QStringLiteral("cannot be opened");
        QTest::newRow("folder open to others") << QStringLiteral("open") << QStringLiteral("is open to other users");
    }
    void launcher()
    {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        // Clears the marker left by an earlier run, so only this case's run can set it.
        SignedInstallers::forgetInstalled();
        placeInstaller(QStringLiteral("good.run"));
        const QString folder = PrivateTempFolder();
        QProcess launcher;
        // The changes below are made well within the launcher's wait.
        launcher.start(qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/Launcher"),
                       {QStringLiteral("--installer-version"), QLatin1String(latest), QStringLiteral("--wait-ms"),
                        QStringLiteral("800")});
        QVERIFY(launcher.waitForStarted());
        const QString installer = folder + QLatin1Char('/') + QLatin1String(InstallerFileName);
        // Same single-bit flip as in initTestCase, but made after the files were checked and
        // placed, while the launcher waits.
        if (change == QLatin1String("flip")) {
            QByteArray bytes = contents(installer);
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
            write(installer, bytes);
        } else if (change == QLatin1String("unsign")) {
            QVERIFY(QFile::remove(folder + QLatin1Char('/') + QLatin1String(InstallerSignatureFileName)));
        } else if (change == QLatin1String("open")) {
            // Adds group read, write and execute and other read and execute to the folder; the
            // launcher must refuse such a folder.
            QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther | QFileDevice::WriteGroup |
                                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup));
        }
        if (refusal.isEmpty()) {
            QVERIFY(launcher.waitForFinished(15000));
            QCOMPARE(launcher.exitCode(), 0);
            // The marker comes from the installer the launcher ran, so "good" proves it ran
            // good.run.
            QTRY_COMPARE_WITH_TIMEOUT(SignedInstallers::installedMarker(), QByteArray("good"), 10000);
            // Installed silently: run without "/S" the installer lists what it installs on the output it shares.
            QTest::qWait(200);
            QCOMPARE(launcher.readAllStandardOutput(), QByteArray());
            return;
        }
        QByteArray errors;
        // Reads the error output in 100 ms steps until the refusal text appears or 15 seconds
        // pass, since the text may arrive in pieces.
        QDeadlineTimer deadline(15000);
        while (!errors.contains(refusal.toUtf8()) && !deadline.hasExpired()) {
            launcher.waitForReadyRead(100);
            errors += launcher.readAllStandardError();
        }
        // The launcher is ended whatever it is doing before the checks, so it cannot run an
        // installer afterwards.
        launcher.kill();
        launcher.waitForFinished();
        QVERIFY2(errors.contains(refusal.toUtf8()), errors.constData());
        // No installer ran, so nothing was marked.
        QVERIFY(SignedInstallers::installedMarker().isEmpty());
        PrivateTempFolder(); // private again for the next case
    }

    // Closed within its wait, the launcher starts nothing: the checked installer in place is not run.
    void launcherClosedBeforeItStarts()
    {
        SignedInstallers::forgetInstalled();
        placeInstaller(QStringLiteral("good.run"));
        // A launcher window for the latest version, opened in this process over the installer
        // placed above.
        frmLauncher window{QLatin1String(latest)};
        QSignalSpy fired(window.Timer1, &QTimer::timeout);
        window.show();
        QVERIFY(window.Timer1->isActive());
        // The launcher acts when this 3000 ms timer fires; the click below must stop it first.
        QCOMPARE(window.Timer1->interval(), 3000);
        QTest::mouseClick(window.Picture40, Qt::LeftButton);
        QVERIFY(!window.isVisible());
        // Waiting 3500 ms covers the 3000 ms interval, so a timer still running would have fired.
        QVERIFY(!fired.wait(3500));
        // A further pause leaves time for any installer run to set its marker before the check.
        QTest::qWait(500);
        QVERIFY(SignedInstallers::installedMarker().isEmpty());
    }

    // This version offered the next one as an optional upgrade: Yes, the download, the launcher, the silent
    // installation into the user's installation folder, and the installed program of the next version starts.
    void wholeUpgrade()
    {
        // The programs the upgrade starts become this test's children when their parents end, so that the test
        // can end them.
        QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        // The next version and its package name come from the environment; the package is served
        // from the installer folder also given there.
        const QString next = qEnvironmentVariable("QUORVANE_NEXT_VERSION");
        const QString package = QStringLiteral("quorvane-%1.run").arg(next);
        LocalProvider provider(1, QStringLiteral("server"),
                               {QStringLiteral("--downloads"), qEnvironmentVariable("QUORVANE_INSTALLER_DIR")});
        // Latest is the next version and the minimum 1.0.0, so the running program sees an
        // optional upgrade.
        provider.set(QStringLiteral("latest_version"), next);
        provider.set(QStringLiteral("minimum_version"), QStringLiteral("1.0.0"));
        // The provider's download setting holds the package's URL.
        provider.set(QStringLiteral("downloads"), provider.url(0, QStringLiteral("/downloads/") + package));
        {
            // The block ends the running application once its window has unloaded, before the
            // checks on what the launcher and the new program did.
            FakeSecretStore secrets;
            Application::Options options = Application::defaults();
            options.secrets = &secrets;
            const QString bin = qEnvironmentVariable("QUORVANE_BIN_DIR");
            options.paths.launcherProgram = bin + QStringLiteral("/Launcher");
            options.mixerLibrary = bin + QStringLiteral("/libquorvane-mixer.so");
            options.soundFolder = bin;
            Application current(options);
            current.store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("1"));
            current.store.WriteSetting(QStringLiteral("AUDIO_WIZARD"), QStringLiteral("NO"));
            // The authentication and provisioning lists are stored through the configuration's
            // scrambled list writer, both pointing at this provider.
            current.configuration.WriteScrambledList(QStringLiteral("AUTHURLS"),
                                                     {provider.url(0, QStringLiteral("/auth"))});
            current.configuration.WriteScrambledList(QStringLiteral("PROVISIONURLS"),
                                                     {provider.url(0, QStringLiteral("/norvel/provision?"))});
            // The window's unload marks the moment the running program has handed over to the
            // launcher.
            QSignalSpy unloaded(&current.window, &Pelorin1::unloaded);
            QString asked;
            // Yes is pressed at the upgrade question, and the question's text is kept for the
            // check below.
            whenMessageBoxShows(QStringLiteral("cmdYes"), [&](QWidget *box) {
                asked = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
            });
            // Start-up still reports Running; the upgrade window is found afterwards, and the
            // unload follows once the download succeeds.
            QCOMPARE(current.startUp(), AppLifecycle::Outcome::Running);
            QCOMPARE(asked, QStringLiteral("A new version exists would you like to upgrade?"));
            QVERIFY(findWindow(QStringLiteral("frmUpgrade")));
            QVERIFY(unloaded.wait(60000));
        }
        // The day log in the program folder holds the download's result.
        QVERIFY(DayLogText(ProgramFolder()).contains(QStringLiteral(":Upgrade Download Successful.\n")));

        // The launcher's wait, the installation, and the new program's first lines.
        QTRY_VERIFY_WITH_TIMEOUT(
            DayLogText(ProgramFolder()).contains(QStringLiteral(":DIALER VERSION = ") + next + QLatin1Char('\n')),
            60000);
        // The installation goes under the XDG data folder: the program folder, a desktop entry and
        // an icon.
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        const QString program = data + QStringLiteral("/Quorvane/program");
        for (const char *file : {"quorvane", "Launcher", "libquorvane-engine.so", "libquorvane-sounds.so",
                                 "libquorvane-mixer.so", "wav/ringing.wav", "wav/audiotuning.wav"})
            QVERIFY2(QFile::exists(program + QLatin1Char('/') + QLatin1String(file)), file);
        // The installed program must be executable, and the desktop entry must point its Exec at
        // it.
        QVERIFY(QFileInfo(program + QStringLiteral("/quorvane")).isExecutable());
        QVERIFY(contents(data + QStringLiteral("/applications/quorvane.desktop"))
                    .contains((QStringLiteral("Exec=") + program + QStringLiteral("/quorvane")).toUtf8()));
        QVERIFY(QFile::exists(data + QStringLiteral("/icons/hicolor/scalable/apps/quorvane.svg")));
        // The adopted programs must be ended here, or they would outlive the test.
        endDescendants();
    }

private:
    // Ends the programs the upgrade started, which this test adopted.
    static void endDescendants()
    {
        // At most 50 rounds about 100 ms apart: SIGTERM for the first 20 rounds, SIGKILL after.
        // Each round rebuilds the list from every thread's children file, because children are
        // listed per thread.
        for (int round = 0; round < 50; ++round) {
            QList<pid_t> children;
            QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
            while (tasks.hasNext()) {
                QFile list(tasks.next() + QStringLiteral("/children"));
                // Each children file holds space-separated pids, and only positive numbers are
                // kept.
                if (list.open(QIODevice::ReadOnly))
                    for (const QByteArray &pid : list.readAll().split(' '))
                        if (pid.trimmed().toInt() > 0)
                            children << pid.trimmed().toInt();
            }
            // The provider and other helpers of this test are QProcess children already ended by now.
            if (children.isEmpty())
                return;
            for (const pid_t pid : children)
                ::kill(pid, round < 20 ? SIGTERM : SIGKILL);
            QTest::qWait(100);
            // Reaps any ended children without blocking, so they drop out of the children lists
            // before the next round.
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        }
    }
};

QV_TEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
