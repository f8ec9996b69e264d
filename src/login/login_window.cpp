/*
 * The login window: it builds the form and serves as the host for RunLoginLoad, whose questions
 * and window changes it performs. load() shows the splash, runs the load through m_request, and
 * fills in saved credentials when the tag is "VIS". onLogin stores the credentials, chooses a
 * client port and starts registration through a callback. The result arrives later through
 * finishLogin, which fetches the balance and hands over to the main window, or through
 * showLoginFailure. The upgrade and sign-up windows are owned through pointers and hand control
 * back by callbacks.
 */
#include "login_window.h"

#include "api/api_digest.h"
#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/outline_drag.h"
#include "chrome/picture_button.h"
#include "chrome/splash_window.h"
#include "chrome/twips.h"
#include "chrome/wait_animation.h"
#include "core/activity_log.h"
#include "core/configuration.h"
#include "core/process_state.h"
#include "register_window.h"
#include "services/balance.h"
#include "telephony/client_port.h"
#include "upgrade/upgrade_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frnLogin::frnLogin(Services services, QWidget *parent)
    : BorderlessWindow(QStringLiteral("frnLogin"), 4500, 4185, parent)
    , m_services(std::move(services))
    , m_drag(new OutlineDrag(this))
    , m_request(*this, m_services.state)
{
    // Each label is plain text, with its design rectangle given in twips and converted by
    // twipsRect.
    const auto label = [this](const char *name, const QString &text, const QRect &at) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(twipsRect(at.x(), at.y(), at.width(), at.height()));
        return l;
    };
    Picture3 = makeLogo(this, "Picture3", QRect(240, 120, 2400, 800));
    Picture1 = new PictureButton(QStringLiteral("Picture1"), QStringLiteral(":/assets/minimize.svg"),
                                 QRect(3310, 20, 590, 320), this);
    Picture2 = new PictureButton(QStringLiteral("Picture2"), QStringLiteral(":/assets/close.svg"),
                                 QRect(3895, 20, 590, 320), this);
    lblUserName = label("lblUserName", QStringLiteral("Username"), QRect(360, 1140, 1200, 255));
    txt_username = new QLineEdit(this);
    txt_username->setObjectName(QStringLiteral("txt_username"));
    txt_username->setGeometry(twipsRect(1560, 1080, 2580, 345));
    txt_username->setMaxLength(16);
    lblPassword = label("lblPassword", QStringLiteral("Password"), QRect(360, 1620, 1200, 255));
    txt_password = new QLineEdit(this);
    txt_password->setObjectName(QStringLiteral("txt_password"));
    txt_password->setGeometry(twipsRect(1560, 1560, 2580, 345));
    txt_password->setMaxLength(16);
    txt_password->setEchoMode(QLineEdit::Password);
    chk_savepassword = new QCheckBox(this);
    chk_savepassword->setObjectName(QStringLiteral("chk_savepassword"));
    chk_savepassword->setGeometry(twipsRect(360, 2100, 300, 255));
    lblSaveUserNamePassword =
        label("lblSaveUserNamePassword", QStringLiteral("Save Username and Password"), QRect(660, 2100, 3600, 255));
    btnsubmit = new QPushButton(QStringLiteral("&Login"), this);
    btnsubmit->setObjectName(QStringLiteral("btnsubmit"));
    btnsubmit->setGeometry(twipsRect(1560, 2580, 1300, 400));
    btnsubmit->setDefault(true);
    QProGIF1 = new WaitAnimation("QProGIF1", QRect(3000, 2580, 450, 450), this);
    lblMessage = label("lblMessage", QString(), QRect(240, 3180, 4020, 560));
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblRegister = label("lblRegister", QStringLiteral("Create a New Account"), QRect(240, 3840, 4020, 255));
    // The sign-up link is shown and clickable only when a sign-up service was given; eventFilter
    // also requires it to be enabled.
    const bool signUpOffered = m_services.signUp != nullptr;
    lblRegister->setVisible(signUpOffered);
    lblRegister->setEnabled(signUpOffered);
    lblRegister->setCursor(Qt::PointingHandCursor);
    // Clicks on the label are caught in eventFilter, as a QLabel has no click signal.
    lblRegister->installEventFilter(this);

    m_drag->attach(Picture3);
    connect(Picture1, &PictureButton::clicked, this, &QWidget::showMinimized);
    connect(Picture2, &PictureButton::clicked, this, &frnLogin::onClose);
    connect(btnsubmit, &QPushButton::clicked, this, &frnLogin::onLogin);
    // Enter in either box clicks the default button, so every login goes through onLogin.
    connect(txt_password, &QLineEdit::returnPressed, btnsubmit, &QPushButton::click);
    connect(txt_username, &QLineEdit::returnPressed, btnsubmit, &QPushButton::click);
    txt_username->installEventFilter(this);
    txt_password->installEventFilter(this);
    centreOnScreen();
}

frnLogin::~frnLogin()
{
    delete m_splash;
    // A sign-up window whose request waits goes when the answer is in (its request still runs on it).
    if (m_registration && m_registration->waiting())
        m_registration->deleteLater();
    else
        delete m_registration;
    delete m_upgrade;
}

void frnLogin::SetFormObjects()
{
    // Only these three labels take the colour from the process state.
    for (QLabel *l : {lblUserName, lblPassword, lblSaveUserNamePassword}) {
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, m_services.state.LabelForeColor);
        l->setPalette(palette);
    }
}

QString frnLogin::load()
{
    ProcessState &s = m_services.state;
    m_splash = new frmSplash;
    m_splash->show();
    // Drawn now: setting up the first request to the provider holds this thread for a while.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_services.log.RotateSipLog();
    // An exit already under way skips the load, and the empty tag is treated as a failed load.
    if (s.AppExiting)
        return {};
    SetFormObjects();
    m_services.mainWindow.hideMainWindow();
    // RunLoginLoad calls back into this window's ask, closeSplash and the other host methods; when
    // run gives no result, load returns an empty tag.
    const auto tag = m_request.run([&] { return RunLoginLoad(s, m_services.session, m_services.provisioning, *this); });
    if (!tag)
        return {};
    if (*tag == QLatin1String("VIS"))
        ShowLogin();
    return *tag;
}

void frnLogin::ShowLogin(bool)
{
    const ProcessState &s = m_services.state;
    // Credentials are filled only when RememberSetting is exactly "1".
    if (s.RememberSetting != QLatin1String("1"))
        return;
    txt_username->setText(s.Account);
    txt_password->setText(s.Pin);
    chk_savepassword->setChecked(true);
}

QString frnLogin::ask(const QString &question)
{
    // While the splash exists, questions are parented to it so that they appear over it.
    return AppMessageBox(question, m_splash ? static_cast<QWidget *>(m_splash) : this);
}

void frnLogin::notifyFailure(const QString &message)
{
    AppMessageBox(message, m_splash ? static_cast<QWidget *>(m_splash) : this, true, QStringLiteral("Exit"));
}

void frnLogin::closeSplash()
{
    if (m_splash)
        m_splash->close();
    delete m_splash;
}

void frnLogin::hideLoginWindow()
{
    hide();
}

bool frnLogin::showUpgradeWindow()
{
    // Any earlier upgrade window is deleted first, so at most one exists. Its first callback
    // brings the login form back; its second unloads every window.
    delete m_upgrade;
    m_upgrade = new frmUpgrade({m_services.state, m_services.log, m_services.upgrade, m_services.launcherProgram,
                                [this] { continueAfterUpgrade(); },
                                [this] {
                                    m_services.mainWindow.unloadAll();
                                }});
    m_upgrade->showAndDownload();
    // This always returns true, so RunLoginLoad's Yes answers always end with the empty tag here.
    return true;
}

void frnLogin::continueAfterUpgrade()
{
    show();
    raise();
    activateWindow();
    ShowLogin(true);
    txt_username->setFocus();
}

void frnLogin::setBusy(bool busy)
{
    QProGIF1->setRunning(busy);
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        // Every stacked override cursor is restored, so one setBusy(false) undoes any number of
        // setBusy(true) calls.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

void frnLogin::onLogin()
{
    ProcessState &s = m_services.state;
    s.LoginFinished = false;
    setBusy(true);
    lblMessage->setText(QStringLiteral("Logging in..."));
    m_services.mainWindow.setBalance(QString());
    const auto missing = [this](QLineEdit *box, const QString &message) {
        lblMessage->clear();
        setBusy(false);
        AppMessageBox(message, this, true, QStringLiteral("Ok"));
        box->setFocus();
    };
    // Busy was turned on before these checks, so the missing helper turns it off again and puts
    // the focus in the empty box.
    if (txt_username->text().isEmpty())
        return missing(txt_username, QStringLiteral("Please Enter Username"));
    if (txt_password->text().isEmpty())
        return missing(txt_password, QStringLiteral("Please Enter Password"));

    // The button stays disabled until showLoginFailure re-enables it or the window leaves through
    // BalanceAPICall.
    btnsubmit->setEnabled(false);
    s.Account = txt_username->text().trimmed();
    s.Pin = txt_password->text().trimmed();
    m_services.configuration.SaveCredentials(chk_savepassword->isChecked());
    m_services.mainWindow.setStatus(QStringLiteral("Authenticating User Name..."));
    s.CheckingEncryption = true;
    // NewClientPort receives the previous port and a generator for a random port between 49152 and
    // 65535.
    s.SipClientPort = NewClientPort(s.SipClientPort, [] { return RandomInRange(49152, 65535); });
    // Nothing here waits for registration: the form stays busy until finishLogin or
    // showLoginFailure runs.
    if (m_services.startRegistration)
        m_services.startRegistration();
}

void frnLogin::showLoginFailure(const QString &text)
{
    lblMessage->setText(text);
    btnsubmit->setEnabled(true);
    setBusy(false);
}

void frnLogin::BalanceAPICall()
{
    LoginHost &main = m_services.mainWindow;
    const auto balance = m_request.run([this] { return m_services.balance.fetchBalanceText(); });
    if (!balance)
        return;
    main.setBalance(*balance);
    main.addTrayIcon(QStringLiteral("QUORVANE"));
    m_services.log.LogDebug(QStringLiteral("User Login Successful"));
    setBusy(false);
    // deleteLater defers the deletion to the event loop, so the calls on main below still run on a
    // live window; event() lets m_request postpone that deletion.
    hide();
    deleteLater();
    main.setStatus(QStringLiteral("Ready..."));
    main.showMainWindow();
}

void frnLogin::closeEvent(QCloseEvent *event)
{
    // Closed through the window manager (Alt+F4, its close button): the close control's way, the program ends.
    // The program's own closing of its windows at its end comes here too, and passes.
    if (!m_services.state.ShutdownRequested && !m_services.state.AppExiting) {
        event->ignore();
        onClose();
        return;
    }
    BorderlessWindow::closeEvent(event);
}

bool frnLogin::event(QEvent *event)
{
    // When m_request claims the event, here a deletion it is postponing, the base class never sees
    // it.
    return m_request.postponeDeletion(event) || BorderlessWindow::event(event);
}

void frnLogin::finishLogin()
{
    QProGIF1->setRunning(false);
    BalanceAPICall();
}

void frnLogin::showForm()
{
    show();
    raise();
    activateWindow();
    txt_username->setFocus();
}

void frnLogin::onClose()
{
    // The voice engine is shut down before the flag is set and the windows are unloaded.
    if (m_services.shutdownVoiceEngine)
        m_services.shutdownVoiceEngine();
    m_services.state.ShutdownRequested = true;
    hide();
    m_services.mainWindow.unloadAll();
}

bool frnLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblRegister && event->type() == QEvent::MouseButtonRelease && lblRegister->isEnabled()) {
        openRegistration();
        return true;
    }
    // Ctrl+A selects the whole box; the character it would type is swallowed.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            if (auto *box = qobject_cast<QLineEdit *>(watched))
                box->selectAll();
            // Ctrl+A is swallowed for every filtered object, including lblRegister, which has no
            // text to select.
            return true;
        }
    }
    return BorderlessWindow::eventFilter(watched, event);
}

void frnLogin::openRegistration()
{
    if (!m_services.signUp)
        return;
    // The sign-up window is created once and reused. A new account comes back through
    // takeNewAccount, and its other callback shows this form again.
    if (!m_registration) {
        m_registration = new frmRegisterNew(
            *m_services.signUp, m_services.state, m_services.termsOfUseUrl,
            [this](const QString &account) { takeNewAccount(account); }, [this] { showForm(); });
    }
    hide();
    m_registration->load();
}

void frnLogin::takeNewAccount(const QString &account)
{
    ProcessState &s = m_services.state;
    txt_username->setText(account);
    txt_password->clear();
    s.Account = account;
    s.Pin.clear();
    // "False" is not "1", so ShowLogin will not replace the new account name with saved
    // credentials.
    s.RememberSetting = QStringLiteral("False");
    showForm();
    txt_password->setFocus();
}
