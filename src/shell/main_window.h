#pragma once

#include "chrome/borderless_window.h"
#include "core/startup_host.h"
#include "login/login_host.h"
#include "services/time_zones.h"
#include "services/zone_choice.h"

#include <QHash>
#include <QPointer>
#include <array>
#include <functional>

class ActivityLog;
struct AudioWizardContext;
class AppLifecycle;
class ClickableLabel;
class DialPadTab;
class HistoryTab;
class MainTab;
struct AccountServices;
class OutlineDrag;
class PaintedLabel;
class PictureButton;
class QFrame;
class QLabel;
class QTimer;
class TrayIcon;
class frnLogin;
struct ProcessState;

// The main window: first loaded and last unloaded; hidden until the login has succeeded. It draws the
// header and the navigation and stacks the seven tabs, each a class of its own that owns its controls. A tab is
// built when the user first goes to it; the dial pad, the calls' view, from the start.
class Pelorin1 final : public BorderlessWindow, public StartupHost, public LoginHost {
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
    void setEventPumpEnabled(bool on);

    DialPadTab &dialPad() const { return *m_dialPad; }
    // The sound levels, devices and the audio wizard's needs; without them the start-up skips the mixer and
    // the wizard (tests of other windows).
    void setAudio(AudioWizardContext *audio) { m_audio = audio; }
    // The account services the SMS, History and Add Funds tabs act through; set before those tabs are built.
    void setAccountServices(AccountServices *services) { m_services = services; }
    const TimeZoneRecord &SelectedTimeZone() const;
    // The greeting of the header once the line is registered.
    void showWelcome(const QString &account);

    void SelectTab(int index);
    int CurrentTab() const { return m_currentTab; }
    // The close control: asks "Do you want to exit?" and, on Yes, starts the shutdown.
    void requestExit();
    // Unloads this window: write-back, stop line, and the process ends.
    void unload();

    TrayIcon *tray() const { return m_tray; }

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

    // LoginHost
    void hideMainWindow() override;
    void setStatus(const QString &text) override;
    void setBalance(const QString &text) override;
    void addTrayIcon(const QString &tip) override;
    void showMainWindow() override;

Q_SIGNALS:
    // The window has unloaded: the process ends.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The "Audio Wizard" link: the wizard over the disabled main window, which returns when it is gone.
    void openAudioWizardFromSettings();
    // Shows the wizard and waits, handling other events, until it closes or hides itself.
    void showAudioWizard(bool centreOnScreen);
    void buildHeader();
    void buildNavigation();
    // Ctrl+Tab and Ctrl+Page Down choose the next tab, Ctrl+Shift+Tab and Ctrl+Page Up the one before, in the
    // order of the pictures; the chosen tab's first control takes the focus.
    void stepTab(int step);
    // The tab at that position, built when it is first asked for: only the dial pad exists from the start.
    MainTab *tab(int index);
    MainTab *buildTab(int index);
    void onTimerExit();
    void highlightNavigation(QLabel *caption);
    void placeCaptions();

    ProcessState &m_state;
    const ActivityLog &m_log;
    AppLifecycle *m_lifecycle = nullptr;
    AccountServices *m_services = nullptr;
    bool m_shownAfterLogin = false;
    AudioWizardContext *m_audio = nullptr;
    std::function<void()> m_shutdownVoiceEngine;
    std::function<frnLogin *()> m_loginFactory;
    std::function<void()> m_eventPump;
    // The navigation caption that lights up when the mouse enters each surface (null: none lights up).
    QHash<QObject *, QLabel *> m_navigationHover;
    QPointer<frnLogin> m_login;
    // The audio wizard while it blocks this window.
    QPointer<QWidget> m_blockingWizard;
    QString m_loginTag;
    OutlineDrag *m_drag;
    TrayIcon *m_tray;
    int m_currentTab = 0;
    bool m_unloaded = false;

    // Header
    PaintedLabel *Image1;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *lblBalance;
    PictureButton *Picture41;
    PictureButton *Picture40;
    // Navigation
    std::array<ClickableLabel *, 6> m_captions{};
    // The tabs in the order their pictures stand, for the keyboard.
    std::array<int, 6> m_navigationOrder{};
    struct CaptionPlace {
        int centre;     // twips: the centre of the picture above
        int designLeft; // twips: the left edge the design gives the caption
    };
    std::array<CaptionPlace, 6> m_captionPlaces{};
    bool m_captionsPlaced = false;
    QFrame *Line7;
    QFrame *Line6;
    // The tabs, by their index: fraTab(0) to fraTab(6); null until first shown.
    std::array<MainTab *, 7> fraTab{};
    DialPadTab *m_dialPad;
    HistoryTab *m_history = nullptr;
    ZoneChoice m_zoneChoice;
    bool m_headerColours = false;
    QTimer *timerExit;
    QTimer *timerSIPEvent;
};

// Unloads every top-level window whose name is neither keepName nor the main window's.
void UnloadOtherForms(const QString &keepName);
