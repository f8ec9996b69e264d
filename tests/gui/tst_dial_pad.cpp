#include "services/call_rates.h"
#include "shell/main_window.h"
#include "shell/picture_button.h"
#include "shell/picture_pair.h"
#include "shell/telephony_host.h"
#include "support/api_fixture.h"
#include "support/fake_voice_engine.h"
#include "support/recording_sound_output.h"
#include "support/test_home.h"
#include "support/window_helpers.h"
#include "telephony/call_control.h"
#include "telephony/call_events.h"
#include "telephony/sound_player.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace {

// The main window's dial pad on the call logic, with an engine that records its calls.
struct DialPadFixture : ApiFixture {
    FakeVoiceEngine engine;
    TimeZoneTable zones;
    Pelorin1 window{state, log, zones};
    QStringList played;
    SoundPlayer sounds{qEnvironmentVariable("QUORVANE_BIN_DIR"), std::make_unique<RecordingSoundOutput>(played), state,
                       log};
    TelephonyHost host{window, state, sounds};
    CallRates rates{context, signedApi, provisioning};
    CallControl control{state, log, engine, rates, host};
    SipRegistration registration{state, log, engine, deployment, host};
    CallEvents events{state, log, engine, registration, host};

    DialPadFixture()
    {
        window.setCallControl(&control);
        host.setCallControl(&control);
        window.ArrangeTabs();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        state.LineRegistered = true;
        state.SipServers = {QStringLiteral("127.0.0.1:45060")};
        state.SipServerIndex = 1;
        window.cmbPhoneNo->setFocus();
    }
};

} // namespace

class TestDialPad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lettersAreRefusedAndNeverReachTheBox()
    {
        DialPadFixture f;
        QTest::keyClicks(f.window.cmbPhoneNo, QStringLiteral("12"));
        QString shown;
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&shown](QWidget *box) {
            shown = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
        });
        QTest::keyClick(f.window.cmbPhoneNo, Qt::Key_X);
        QCOMPARE(shown, QStringLiteral("Numbers 0 to 9 only, please!"));
        QCOMPARE(f.window.cmbPhoneNo->text(), QStringLiteral("12"));
        QTest::keyClick(f.window.cmbPhoneNo, Qt::Key_Backspace);
        QCOMPARE(f.window.cmbPhoneNo->text(), QStringLiteral("1"));
        // Tab and Shift+Tab go to the focus chain; they are no typing.
        MessageBoxWatch boxes;
        QTest::keyClick(f.window.cmbPhoneNo, Qt::Key_Tab);
        QTest::keyClick(f.window.cmbPhoneNo, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(&f.window, Qt::Key_Tab);
        QCOMPARE(boxes.shown, QStringList());
        QCOMPARE(f.window.cmbPhoneNo->text(), QStringLiteral("1"));
        // Each digit typed played its own tone; the refused letter and Backspace played none.
        QCOMPARE(f.played, QStringList({QStringLiteral("Tone1.wav"), QStringLiteral("Tone2.wav")}));
    }

    void ctrlASelectsAllAndTheNextKeyReplacesIt()
    {
        DialPadFixture f;
        QTest::keyClicks(f.window.cmbPhoneNo, QStringLiteral("4412"));
        QTest::keyClick(f.window.cmbPhoneNo, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!findWindow(QStringLiteral("frmMessageBox")));
        QCOMPARE(f.window.cmbPhoneNo->selectedText(), QStringLiteral("4412"));
        QTest::keyClick(f.window.cmbPhoneNo, Qt::Key_9);
        QCOMPARE(f.window.cmbPhoneNo->text(), QStringLiteral("9"));
    }

    void deleteKeyEmptiesASelectionOrTakesTheLastCharacter()
    {
        DialPadFixture f;
        f.window.cmbPhoneNo->setText(QStringLiteral("4412"));
        f.window.cmbPhoneNo->setCursorPosition(1);
        QTest::mouseClick(f.window.deleteKey->front, Qt::LeftButton);
        QCOMPARE(f.window.cmbPhoneNo->text(), QStringLiteral("441"));
        QCOMPARE(f.window.cmbPhoneNo->cursorPosition(), 3);
        f.window.cmbPhoneNo->selectAll();
        QTest::mouseClick(f.window.deleteKey->front, Qt::LeftButton);
        QVERIFY(f.window.cmbPhoneNo->text().isEmpty());
        QVERIFY(f.window.deleteKey->front->isVisible() && !f.window.deleteKey->pressedLook->isVisible());
    }

    void pictureKeysAppendOnlyOnARegisteredLine()
    {
        DialPadFixture f;
        f.state.LineRegistered = false;
        QTest::mousePress(f.window.keypad[6]->front, Qt::LeftButton);
        QVERIFY(f.window.keypad[6]->pressedLook->isVisible());
        QTest::mouseRelease(f.window.keypad[6]->pressedLook, Qt::LeftButton);
        QVERIFY(f.window.keypad[6]->front->isVisible());
        QVERIFY(f.window.cmbPhoneNo->text().isEmpty());
        QCOMPARE(f.played, QStringList());
        f.state.LineRegistered = true;
        // Each key, by its picture's name, adds its character and plays its own tone.
        const QList<std::tuple<const char *, QString, QString>> keys = {
            {"Picture20_P", QStringLiteral("1"), QStringLiteral("Tone1.wav")},
            {"Picture21_P", QStringLiteral("2"), QStringLiteral("Tone2.wav")},
            {"Picture22_P", QStringLiteral("3"), QStringLiteral("Tone3.wav")},
            {"Picture25_P", QStringLiteral("4"), QStringLiteral("Tone4.wav")},
            {"Picture26_P", QStringLiteral("5"), QStringLiteral("Tone5.wav")},
            {"Picture27_P", QStringLiteral("6"), QStringLiteral("Tone6.wav")},
            {"Picture30_P", QStringLiteral("7"), QStringLiteral("Tone7.wav")},
            {"Picture31_P", QStringLiteral("8"), QStringLiteral("Tone8.wav")},
            {"Picture32_P", QStringLiteral("9"), QStringLiteral("Tone9.wav")},
            {"Picture35_P", QStringLiteral("*"), QStringLiteral("Tonestar.wav")},
            {"Picture36_P", QStringLiteral("0"), QStringLiteral("Tone0.wav")},
            {"Picture37_P", QStringLiteral("#"), QStringLiteral("Tonepnd.wav")},
        };
        for (const auto &[name, character, tone] : keys) {
            f.window.cmbPhoneNo->clear();
            f.played.clear();
            QTest::mouseClick(f.window.findChild<QWidget *>(QLatin1String(name)), Qt::LeftButton);
            QCOMPARE(f.window.cmbPhoneNo->text(), character);
            QCOMPARE(f.played, QStringList{tone});
        }
    }

    void keyReleasedAwayComesBackUpWithoutADigit()
    {
        DialPadFixture f;
        PicturePair *key = f.window.keypad[4];
        QTest::mousePress(key->front, Qt::LeftButton);
        QVERIFY(key->pressedLook->isVisible() && !key->front->isVisible());
        QTest::mouseRelease(key->pressedLook, Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(key->front->isVisible() && !key->pressedLook->isVisible());
        QVERIFY(f.window.cmbPhoneNo->text().isEmpty());
        // The next press works as usual.
        QTest::mouseClick(key->front, Qt::LeftButton);
        QCOMPARE(f.window.cmbPhoneNo->text(), QStringLiteral("5"));
    }

    void keysTypedOnTheWindowGoToTheBox()
    {
        DialPadFixture f;
        f.window.setFocus();
        QVERIFY(f.window.focusWidget() != f.window.cmbPhoneNo);
        QTest::keyClick(&f.window, Qt::Key_5);
        QCOMPARE(f.window.cmbPhoneNo->text(), QStringLiteral("5"));
        QVERIFY(f.window.cmbPhoneNo->hasFocus());
    }

    void dialShowsTheCallAndHangUpBringsTheDialButtonBack()
    {
        DialPadFixture f;
        f.window.cmbPhoneNo->setText(QStringLiteral("11234"));
        QTest::mouseClick(f.window.dialButton->front, Qt::LeftButton);
        QCOMPARE(f.engine.calls, QStringList{QStringLiteral("11234@127.0.0.1:45060")});
        QVERIFY(f.window.hangupButton->front->isVisible());
        QVERIFY(!f.window.dialButton->front->isVisible() && !f.window.dialButton->pressedLook->isVisible());
        QCOMPARE(f.window.lblmsg->text(), QStringLiteral("Trying"));
        QCOMPARE(f.window.lblDestName->text(), QStringLiteral("Country: On Net Call"));
        QCOMPARE(f.window.lblRate->text(), QStringLiteral("Rate Per Minute: N/A"));
        QCOMPARE(f.window.lblDuration->text(), QStringLiteral("00:00:00"));
        QVERIFY(f.window.QProGIF1->isVisible());

        f.events.ResponseDesc(4000, 0);
        QCOMPARE(f.window.lblmsg->text(), QStringLiteral("Connected to: 11234"));
        QVERIFY(f.window.CallTimer.isActive());
        QVERIFY(!f.window.QProGIF1->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(f.window.lblDuration->text(), QStringLiteral("00:00:01"), 3000);

        QTest::mouseClick(f.window.hangupButton->front, Qt::LeftButton);
        QVERIFY(!f.state.InCall && !f.state.CallConnected);
        QVERIFY(f.window.dialButton->front->isVisible() && !f.window.hangupButton->front->isVisible());
        f.state.LastCallDelay = 0;
        f.events.ResponseDesc(8000, 1);
        QVERIFY(!f.window.CallTimer.isActive());
        // A delay of 0 never fires: the status line keeps waiting for the detail.
        QCOMPARE(f.window.lblmsg->text(), QStringLiteral("Disconnected. Getting last call data"));
        QVERIFY(!f.window.BalUpdateTimer.isActive());
        QVERIFY(!f.window.lblDuration->isVisible());
    }

    void incomingWindowRingsAndTimesOut()
    {
        DialPadFixture f;
        f.engine.callerId = QStringLiteral("\"Ada\" <sip:1002@127.0.0.1>");
        f.control.incomingAlert();
        frmIncoming *incoming = f.host.incomingWindow();
        QVERIFY(incoming && incoming->isVisible());
        QCOMPARE(incoming->windowTitle(), QStringLiteral("Incoming Call"));
        QCOMPARE(incoming->lblIncomingCall->text(), QStringLiteral("Incoming Call From Ada "));
        QCOMPARE(incoming->TimerSound.interval(), 1500);
        QVERIFY(incoming->isModal());
        QPointer<frmIncoming> watched = incoming;
        for (int i = 0; i < 15; ++i)
            QMetaObject::invokeMethod(&incoming->TimerPrompt, "timeout", Qt::DirectConnection);
        QTRY_VERIFY(!watched);
        QVERIFY(!f.state.IncomingCall);
        QCOMPARE(f.engine.calls.last(), QStringLiteral("reject 403"));
    }
};

QV_TEST_MAIN(TestDialPad)
#include "tst_dial_pad.moc"
