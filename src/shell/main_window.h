#pragma once

#include "borderless_window.h"
#include "core/startup_host.h"
#include "services/time_zones.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>

class ActivityLog;
class AppLifecycle;
class CallControl;
class ClickableLabel;
class OutlineDrag;
class PictureButton;
class PicturePair;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QTreeWidget;
class TrayIcon;
class frnLogin;
struct ProcessState;

// The main window: first loaded and last unloaded; hidden until the login has succeeded.
class Pelorin1 final : public BorderlessWindow, public StartupHost {
    Q_OBJECT

public:
    Pelorin1(ProcessState &state, const ActivityLog &log, const TimeZoneTable &zones, QWidget *parent = nullptr);
    ~Pelorin1() override;

    // The lifecycle whose query-unload runs when this window unloads.
    void setLifecycle(AppLifecycle *lifecycle) { m_lifecycle = lifecycle; }
    // Stops the voice engine at shutdown; wired in by the telephony layer.
    void setShutdownVoiceEngine(std::function<void()> stop) { m_shutdownVoiceEngine = std::move(stop); }
    // Makes the login window that SIP_INIT shows; without one the start-up shows the main window itself.
    void setLoginFactory(std::function<frnLogin *()> factory) { m_loginFactory = std::move(factory); }
    frnLogin *loginWindow() const;
    // One tick of the engine's event pump, run by timerSIPEvent every 10 ms.
    void setEventPump(std::function<void()> pump) { m_eventPump = std::move(pump); }
    // The calls the dial pad places, ends and sends its keys to.
    void setCallControl(CallControl *calls) { m_calls = calls; }
    // Plays one of the program's sounds.
    void setSoundPlayer(std::function<void(const QString &)> play) { m_playFile = std::move(play); }
    // Runs whenever the number box's text changes (the debug switch listens there).
    void setNumberChangedHandler(std::function<void(const QString &)> handler) { m_numberChanged = std::move(handler); }
    // Caret to the end of the number box and the focus into it.
    void focusNumber();
    // The dial button shown and the hang-up button hidden, or the other way round during a call.
    void showIdleButtons();
    void showCallButtons();

    void SelectTab(int index);
    int CurrentTab() const { return m_currentTab; }
    // The close control: asks "Do you want to exit?" and, on Yes, starts the shutdown.
    void requestExit();
    // Unloads this window: write-back, stop line, and the process ends.
    void unload();

    TrayIcon *tray() const { return m_tray; }
    const TimeZoneRecord &SelectedTimeZone() const { return m_selectedTimeZone; }

    // StartupHost
    void installHeaderColours() override;
    void SetFormObjects() override;
    void ArrangeTabs() override;
    void clearLastRegistration() override;
    void HideCallInfoData() override;
    void showFatalMessage(const QString &message) override;
    void fillTimeZoneList(const QStringList &names, int selected) override;
    bool openMixer(QString &error) override;
    void prepareCallReport(const QString &localAddress, const QString &codecs) override;
    void runAudioWizard() override;
    bool SIP_INIT(QString &error) override;
    void unloadAll() override;
    void finishLoginWindow() override;
    void bringToFront() override;

    // Header
    QLabel *Image1;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *lblBalance;
    PictureButton *Picture41;
    PictureButton *Picture40;
    // Navigation
    PictureButton *imgDialPad;
    PictureButton *imgSMS;
    PictureButton *imgContacts;
    PictureButton *imgFunds;
    PictureButton *imgHistory;
    PictureButton *imgSettings;
    ClickableLabel *lblDialPadC;
    ClickableLabel *lblSMSC;
    ClickableLabel *lblContactC;
    ClickableLabel *lblFundsC;
    ClickableLabel *lblHistoryC;
    ClickableLabel *lblSettingsC;
    QFrame *Line7;
    QFrame *Line6;
    std::array<QFrame *, 7> fraTab{};
    // Dial pad
    QLineEdit *cmbPhoneNo;
    QLabel *lblmsg;
    QLabel *lblDuration;
    QLabel *lblDestName;
    QLabel *lblRate;
    QLabel *lblMaxDuration;
    QLabel *lblCallcharges;
    QLabel *lblCallTime;
    QFrame *fraLastcallDetail;
    QLabel *lblLastCallDetailHeader;
    QLabel *lblLastCallCost;
    QLabel *lblLastcallDestination;
    QLabel *lblLastcallDuration;
    QLabel *QProGIF1;
    PicturePair *dialButton;   // Picture6 with its pressed look Picture6_P
    PicturePair *hangupButton; // Picture13 with Picture13_P
    PicturePair *deleteKey;    // Picture14_P with Picture14
    std::array<PicturePair *, 12> keypad{};
    QTimer CallTimer;
    QTimer BalUpdateTimer;
    // SMS
    QLabel *lblSMS1;
    QLabel *lblSMS2;
    QLabel *lblSMS3;
    QLabel *lblSMS4;
    QLabel *lblSMS5;
    QLabel *lblSMS6;
    QComboBox *cmbContacts;
    QLineEdit *txtPhoneNumber;
    QPlainTextEdit *txtMsg;
    QPushButton *cmdSentMsg;
    QLabel *lblSMSStatusMessage;
    // History
    QLabel *lblCallHistory1;
    QComboBox *Combo1;
    QTreeWidget *ListView1;
    // Add Funds
    QLabel *lblRecharge1;
    QLabel *lblRecharge2;
    QLabel *lblRecharge3;
    QLabel *lblRecharge4;
    QLabel *lblRecharge5;
    QPushButton *cmdRecharge;
    QLineEdit *txtRechargeCoupon;
    QLineEdit *txtSrcAccount;
    QLineEdit *txtSrcPin;
    // Settings
    QLabel *lblSettingHead;
    ClickableLabel *lblCallOptionsC;
    ClickableLabel *lblAudioWizC;
    ClickableLabel *lblFAQClick;
    ClickableLabel *lblAboutUsClick;
    QTextBrowser *lblFAQ;
    QTextBrowser *lblAboutText;
    QLabel *lblCurVersion;

    QTimer timerExit;
    QTimer timerSIPEvent;

Q_SIGNALS:
    // The window has unloaded: the process ends.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader();
    void buildNavigation();
    void buildTabs();
    void buildDialPadTab(QFrame *tab);
    void buildKeypad(QFrame *tab);
    // The number box's own key rules; true when the key goes no further.
    bool filterNumberBoxKey(QEvent *event);
    void buildCallButtons(QFrame *tab);
    void buildSmsTab(QFrame *tab);
    void buildHistoryTab(QFrame *tab);
    void buildFundsTab(QFrame *tab);
    void buildSettingsTab(QFrame *tab);
    void onTimerExit();
    void onZoneChosen(const QString &display);
    void showFaq();
    void showAbout();
    void highlightNavigation(QLabel *caption);

    ProcessState &m_state;
    const ActivityLog &m_log;
    const TimeZoneTable &m_zones;
    AppLifecycle *m_lifecycle = nullptr;
    std::function<void()> m_shutdownVoiceEngine;
    std::function<frnLogin *()> m_loginFactory;
    std::function<void()> m_eventPump;
    std::function<void(const QString &)> m_numberChanged;
    std::function<void(const QString &)> m_playFile;
    // The navigation caption that lights up when the mouse enters each surface (null: none lights up).
    QHash<QObject *, QLabel *> m_navigationHover;
    CallControl *m_calls = nullptr;
    QPointer<frnLogin> m_login;
    QString m_loginTag;
    OutlineDrag *m_drag;
    TrayIcon *m_tray;
    TimeZoneRecord m_selectedTimeZone;
    int m_currentTab = 0;
    bool m_headerColoursInstalled = false;
    bool m_unloaded = false;
};

// Unloads every top-level window whose name is neither keepName nor the main window's.
void UnloadOtherForms(const QString &keepName);
