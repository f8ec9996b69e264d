#pragma once

#include "borderless_window.h"
#include "core/startup_host.h"
#include "services/time_zones.h"

#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>

class ActivityLog;
class AppLifecycle;
class ClickableLabel;
class OutlineDrag;
class PictureButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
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
    // History
    QLabel *lblCallHistory1;
    QComboBox *Combo1;
    QTreeWidget *ListView1;
    // Add Funds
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

private:
    void buildHeader();
    void buildNavigation();
    void buildTabs();
    void buildDialPadTab(QFrame *tab);
    void buildHistoryTab(QFrame *tab);
    void buildFundsTab(QFrame *tab);
    void buildSettingsTab(QFrame *tab);
    void onTimerExit();
    void onZoneChosen(const QString &display);
    void showFaq();
    void showAbout();

    ProcessState &m_state;
    const ActivityLog &m_log;
    const TimeZoneTable &m_zones;
    AppLifecycle *m_lifecycle = nullptr;
    std::function<void()> m_shutdownVoiceEngine;
    std::function<frnLogin *()> m_loginFactory;
    std::function<void()> m_eventPump;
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
