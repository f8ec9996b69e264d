/*
 * Checks that the account, contacts, SMS, audio wizard, upgrade and launcher windows draw their
 * texts without cutting them, overlapping another control or showing markup. Each window is built
 * directly over services from an ApiFixture and shown on its own. textFaults saves a screenshot of
 * each window and then joins the three helper checks into one string, which stays empty when
 * nothing is wrong. Texts that change at run time, such as the record and play captions and the
 * progress lines, are set one by one on the shown window and checked again.
 */
#include "audio/audio_wizard.h"
#include "audio/sound_levels.h"
#include "launcher/launcher_window.h"
#include "login/register_window.h"
#include "services/balance.h"
#include "services/call_history.h"
#include "services/caller_id.h"
#include "services/local_agents.h"
#include "services/recharge.h"
#include "services/sign_up.h"
#include "services/sms.h"
#include "shell/account_services.h"
#include "shell/agents_window.h"
#include "shell/caller_id_window.h"
#include "shell/contact_window.h"
#include "shell/contacts_tab.h"
#include "shell/incoming_window.h"
#include "shell/sms_tab.h"
#include "support/api_fixture.h"
#include "support/clipped_labels.h"
#include "support/test_home.h"
#include "support/window_helpers.h"
#include "upgrade/upgrade_progress.h"
#include "upgrade/upgrade_window.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Keeps the window's picture, and names the texts in it that are cut or lie over another control.
QString textFaults(QWidget *window, const QString &name, bool hiddenToo = false)
{
    // The screenshot is saved before any check, so a picture exists even when the test fails.
    saveScreenshot(window, name);
    // hiddenToo is passed only to clippedLabels; the overlap and markup checks always run on the
    // window as shown.
    return (clippedLabels(window, hiddenToo) + overlappingControls(window) + markupLabels(window))
        .join(QStringLiteral(", "));
}

} // namespace

// The account windows were placed in twips for other fonts: with this system's fonts, at the scale the test
// runs at (CTest runs it at 1 and at 2), none of their texts is cut.
class TestWindowTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accountWindowsShowTheirTextsWhole()
    {
        ApiFixture f;
        CallerIdService callerId(f.context, f.signedApi);
        LocalAgentsService agents(f.context, f.signedApi);
        SignUpService signUp(f.context, f.signedApi);
        frmCallOptions options(callerId, f.state, nullptr);
        frmFindAgents agentsWindow(agents, f.state);
        frmRegisterNew registration(signUp, f.state, QString(), {}, {});
        const QString longName = QStringLiteral("Maximiliano Hern\u00e1ndez-Garc\u00eda");
        frmContact contact({0, longName, QStringLiteral("5215512345678"), QStringLiteral("office, weekdays")}, {},
                           nullptr);
        frmIncoming incoming(QStringLiteral("5215512345678"), {}, nullptr, longName);
        // Both timers are stopped before the window is shown, so they do not fire while the texts
        // are checked.
        incoming.TimerSound.stop();
        incoming.TimerPrompt.stop();
        for (QWidget *window :
             std::initializer_list<QWidget *>{&options, &agentsWindow, &registration, &contact, &incoming}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // Passes true for hiddenToo, so labels that are not visible right now are checked as
            // well.
            const QString faults = textFaults(window, window->objectName(), true);
            QVERIFY2(faults.isEmpty(), qPrintable(window->objectName() + QStringLiteral(": ") + faults));
        }
    }

    // The address book with a long name in it.
    void contactsTabShowsItsTextsWhole()
    {
        // The contact book lives in a temporary directory, so each run starts with only the one
        // long name.
        QTemporaryDir dir;
        ContactBook book(dir.filePath(QStringLiteral("contacts.db")));
        QVERIFY(book.add({0, QStringLiteral("Maximiliano Hern\u00e1ndez-Garc\u00eda"), QStringLiteral("5215512345678"),
                          QStringLiteral("office")}));
        QWidget window;
        window.setObjectName(QStringLiteral("contactsTab"));
        ContactsTab tab(book, {}, &window);
        showTabAlone(window, tab);
        // Called after the tab is placed, so it fills in its contents before the check.
        tab.selected();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString faults = textFaults(&window, QStringLiteral("contacts-tab"), true);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));

        // The SMS tab with its contacts row, which the address book shows.
        ApiFixture f;
        BalanceService balance(f.context, f.signedApi);
        RechargeService recharge(f.context, f.signedApi, f.provisioning, balance);
        CallHistoryService history(f.context, f.signedApi, f.provisioning);
        SmsService sms(f.context, f.signedApi, balance);
        CallerIdService callerId(f.context, f.signedApi);
        LocalAgentsService agents(f.context, f.signedApi);
        // Only the five services and the contact book are filled in; every other slot takes its
        // default value.
        AccountServices services{recharge, history, sms, callerId, agents,  {},    false, {},
                                 {},       {},      {},  {},       nullptr, &book, {}};
        QWidget smsWindow;
        SmsTab smsTab(&services, &smsWindow);
        showTabAlone(smsWindow, smsTab);
        smsTab.selected();
        QVERIFY(QTest::qWaitForWindowExposed(&smsWindow));
        const QString smsFaults = textFaults(&smsWindow, QStringLiteral("sms-tab-with-contacts"));
        QVERIFY2(smsFaults.isEmpty(), qPrintable(smsFaults));
    }

    // Each of the audio wizard's three steps, and every caption of its record/play button.
    void theAudioWizardShowsItsTextsWhole()
    {
        ApiFixture f;
        SoundLevels levels(f.state, f.log, QString());
        AudioWizardContext context{f.state, f.log, f.store, levels, {}, {}, {}, {}, {}};
        frmAudioWizard wizard(context, nullptr);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        for (const char *step : {"frame_AudioWiz_Step1", "frame_AudioWiz_Step2", "frame_AudioWiz_Step3"}) {
            // Shows only the frame whose name matches the current step and hides the other
            // frame_AudioWiz panels, so each step is checked on its own.
            for (QWidget *panel : wizard.findChildren<QFrame *>(QRegularExpression(QStringLiteral("^frame_AudioWiz"))))
                panel->setVisible(panel->objectName() == QLatin1String(step));
            const QString faults = textFaults(&wizard, QLatin1String(step));
            QVERIFY2(faults.isEmpty(), qPrintable(QLatin1String(step) + QStringLiteral(": ") + faults));
        }
        auto *button = wizard.findChild<QPushButton *>(QStringLiteral("cmd_AudioWizard_Step3_Play"));
        for (MicTestStep step : {MicTestStep::StartRecording, MicTestStep::StopRecording, MicTestStep::PlayRecorded,
                                 MicTestStep::StopRecorded}) {
            // All four captions are set in turn on the one button, and each is checked for
            // clipping.
            button->setText(MicTestCaption(step));
            const QStringList clipped = clippedLabels(&wizard);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
        }
    }

    // The upgrade window with the longest progress texts of an installer up to 100 MB, and the launcher.
    void upgradeWindowsShowTheirTextsWhole()
    {
        ApiFixture f;
        frmUpgrade upgrade({f.state, f.log, {}, QString(), {}, {}});
        frmLauncher launcher;
        launcher.Timer1->stop();
        for (QWidget *window : std::initializer_list<QWidget *>{&upgrade, &launcher}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QString faults = textFaults(window, window->objectName());
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
        }
        // 99 × 1048576 + 1047000 = 104856024 bytes, 1576 bytes short of 100 × 1048576.
        const qint64 size = 99 * 1048576 + 1047000;
        // The first text is for 1048575 bytes, one byte short of 1048576; the second is for the
        // finished download.
        for (const QString &text : {UpgradeProgressText(1048575, size), UpgradeProgressText(size, size),
                                    QStringLiteral("Download completed.")}) {
            upgrade.lblProg->setText(text);
            const QStringList clipped = clippedLabels(&upgrade);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
        }
        for (const QString &text : {QStringLiteral("Initializing installation of upgrade..."),
                                    QStringLiteral("The upgrade was not installed.")}) {
            launcher.Label2->setText(text);
            const QStringList clipped = clippedLabels(&launcher);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
        }
        // Their fonts at the designs' point sizes, fractions and all.
        const QList<std::pair<QWidget *, qreal>> sizes{{&upgrade, 8.25},
                                                       {upgrade.lblProg, 8.25},
                                                       {upgrade.findChild<QLabel *>(QStringLiteral("Label2")), 11.25},
                                                       {&launcher, 9.75},
                                                       {launcher.Label2, 11.25}};
        // Point sizes are compared exactly, so fractional sizes such as 8.25 must come through
        // unrounded.
        for (const auto &[widget, points] : sizes)
            QCOMPARE(widget->font().pointSizeF(), points);
    }
};

QV_TEST_MAIN(TestWindowTexts)
#include "tst_window_texts.moc"
