#pragma once

#include "main_tab.h"
#include "telephony/call_events.h"

#include <QTimer>

#include <array>
#include <functional>

class CallControl;
class PaintedLabel;
class PicturePair;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QSlider;
class WaitAnimation;
struct ProcessState;

// The dial-pad tab (fraTab(0)): the number box, the picture keys, the dial and hang-up buttons, the status
// line, the call labels and the last-call detail. It is the call logic's view of a call; its controls are its
// own.
class DialPadTab final : public MainTab, public CallView {
    Q_OBJECT

public:
    DialPadTab(ProcessState &state, QWidget *parent);

    // The calls the pad places, ends and sends its keys to.
    void setCallControl(CallControl *calls) { m_calls = calls; }
    // Plays one of the program's sounds.
    void setSoundPlayer(std::function<void(const QString &)> play) { m_playFile = std::move(play); }
    // Runs when the user moves a level slider: 0 the speaker, 1 the microphone.
    void setLevelHandler(std::function<void(int slider, int level)> handler) { m_levelMoved = std::move(handler); }
    // Puts the levels on the sliders without running the handler.
    void LoadLevelSliders(int speaker, int mic);
    void showLevel(int slider, int level);
    // Runs whenever the user changes the number box's text (the debug switch listens there); a number set from
    // outside (setDialledText, dial) does not run it.
    void setNumberChangedHandler(std::function<void(const QString &)> handler) { m_numberChanged = std::move(handler); }
    // The contact's name for a number, when the address book is offered: shown under the pad for the number typed
    // and in the last call's detail.
    void setContactNames(std::function<QString(const QString &number)> nameFor);
    // What happens when a call is refused for lack of credit.
    void setNoCreditHandler(std::function<void(const QString &number)> handler) { m_noCredit = std::move(handler); }

    // A key the window saw while the number box lacked the focus; true when it was the pad's.
    bool windowKey(QKeyEvent *event);
    void selected() override;

    // CallView
    void setStatus(const QString &text) override;
    QString dialledText() const override;
    // Puts a number into the number box, as a link does before asking.
    void setDialledText(const QString &number);
    // Puts the number into the box and dials it the way the Call button does.
    void dial(const QString &number);
    void showCallInfo(const QString &direction) override;
    void HideCallInfoData() override;
    void refusedForCredit(const QString &number) override;
    void showCallQuality(const CallQuality &quality) override;
    void setBusy(bool busy) override;
    void showIdleButtons() override;
    void StartCallTimer() override;
    void stopCallTimer() override;
    void startBalanceUpdate(int milliseconds) override;
    void PlayFile(const QString &name) override;
    void showCallButtons() override;
    void showCallInfoPending() override;
    void hideLastCallDetail() override;
    void focusNumber() override;
    void appendDigit(QChar digit) override;
    void message(const QString &text) override;
    QString durationText() const override;
    void setDurationText(const QString &text) override;
    void showLastCallDetail(const LastCallDetail &detail) override;
    void showLastCallFailure(const QString &code) override;
    void finishLastCallDetail() override;

Q_SIGNALS:
    // The last call's detail brought the new balance.
    void balanceChanged(const QString &balance);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildKeypad();
    void buildCallButtons();
    void buildCallLabels();
    void buildLevelSliders();
    // The number box's own key rules; true when the key goes no further.
    bool filterNumberBoxKey(QEvent *event);
    void showCallLabels(const QString &destination, const QString &rate, const QString *maxMinutes);
    void showContactHint();

    ProcessState &m_state;
    CallControl *m_calls = nullptr;
    std::function<void(const QString &)> m_playFile;
    std::function<void(const QString &)> m_numberChanged;
    bool m_numberFromOutside = false;
    std::function<void(const QString &)> m_noCredit;
    std::function<QString(const QString &)> m_nameFor;
    std::function<void(int, int)> m_levelMoved;

    QLineEdit *cmbPhoneNo;
    QLabel *lblmsg;
    QLabel *lblDuration;
    QLabel *lblCallQuality;
    QLabel *lblDestName;
    QLabel *lblRate;
    QLabel *lblMaxDuration;
    QLabel *lblCallcharges;
    QLabel *lblCallTime;
    QFrame *fraLastcallDetail;
    QLabel *lblLastCallDetailHeader;
    QLabel *lblLastCallCost;
    QLabel *lblLastcallDestination;
    QLabel *lblLastCallName;
    QLabel *lblContactHint;
    QLabel *lblLastcallDuration;
    WaitAnimation *QProGIF1;
    PicturePair *m_dialButton;   // Picture6 with its pressed look Picture6_P
    PicturePair *m_hangupButton; // Picture13 with Picture13_P
    PicturePair *m_deleteKey;    // Picture14_P with Picture14
    std::array<PicturePair *, 12> m_keypad{};
    std::array<QSlider *, 2> vcSLIDER1{}; // 0 the speaker, 1 the microphone
    PaintedLabel *Picture10;              // the speaker icon
    PaintedLabel *Picture9;               // the microphone icon
    QTimer *CallTimer;
    QTimer *BalUpdateTimer;
};
