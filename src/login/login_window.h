#pragma once

#include "chrome/borderless_window.h"
#include "chrome/window_request.h"
#include "login_host.h"
#include "login_loader.h"
#include "upgrade/installer_download.h"

#include <QPointer>
#include <functional>

class ActivityLog;
class ApiSession;
class BalanceService;
class Configuration;
class OutlineDrag;
class PaintedLabel;
class PictureButton;
class Provisioning;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WaitAnimation;
class frmSplash;
struct ProcessState;
class SignUpService;
class frmRegisterNew;
class frmUpgrade;

// The login window: its load opens the API session and provisions behind the splash window; its Login
// button saves the credentials and starts the registration.
class frnLogin final : public BorderlessWindow, private LoginLoadHost {
    Q_OBJECT

public:
    struct Services {
        ProcessState &state;
        const ActivityLog &log;
        Configuration &configuration;
        ApiSession &session;
        Provisioning &provisioning;
        BalanceService &balance;
        LoginHost &mainWindow;
        // Hands the start marker (24000, 0) to the main window's event handling.
        std::function<void()> startRegistration;
        std::function<void()> shutdownVoiceEngine;
        // Sign-up in the program, where the provider offers it (null: the link stays hidden).
        SignUpService *signUp = nullptr;
        QString termsOfUseUrl;
        // Where an accepted upgrade downloads to and what checks it; the launcher that installs it.
        InstallerDownload::Settings upgrade;
        QString launcherProgram;
    };

    explicit frnLogin(Services services, QWidget *parent = nullptr);
    ~frnLogin() override;

    // The load sequence; returns the tag: "VIS" to show the form, empty otherwise.
    QString load();
    void ShowLogin(bool unused = false);
    // The upgrade did not happen and the user goes on with this version: the login form shows.
    void continueAfterUpgrade();
    void SetFormObjects();
    // Fetches the balance and completes the login: tray icon, this window gone, the main window shown.
    void BalanceAPICall();
    // The line is registered: the wait animation hidden, then the balance (BalanceAPICall).
    void finishLogin();
    // The form shown and active, the focus in the user name box.
    void showForm();
    // The failure display of a login: the text, Login enabled again, the wait animation hidden.
    void showLoginFailure(const QString &text);
    void setBusy(bool busy);

    QLineEdit *txt_username;
    QLineEdit *txt_password;
    QCheckBox *chk_savepassword;
    QLabel *lblSaveUserNamePassword;
    QPushButton *btnsubmit;
    QLabel *lblMessage;
    WaitAnimation *QProGIF1;
    QLabel *lblUserName;
    QLabel *lblPassword;
    QLabel *lblRegister;
    PaintedLabel *Picture3;
    PictureButton *Picture1;
    PictureButton *Picture2;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void onLogin();
    void openRegistration();
    // A new account was registered: its number goes into the user name box, for the user to type the PIN.
    void takeNewAccount(const QString &account);
    void onClose();

    // LoginLoadHost
    QString ask(const QString &question) override;
    void notifyFailure(const QString &message) override;
    void closeSplash() override;
    void hideLoginWindow() override;
    bool showUpgradeWindow() override;

    Services m_services;
    QPointer<frmSplash> m_splash;
    QPointer<frmRegisterNew> m_registration;
    QPointer<frmUpgrade> m_upgrade;
    OutlineDrag *m_drag;
    WindowRequest m_request;
};
