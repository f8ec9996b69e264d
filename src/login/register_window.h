#pragma once

#include "chrome/borderless_window.h"
#include "chrome/window_request.h"

#include <functional>

class ClickableLabel;
class OutlineDrag;
class PaintedLabel;
class PictureButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SignUpService;
class WaitAnimation;
struct ProcessState;

// "New User Registration": a new account with the provider. Its load fills the language and country lists;
// Register checks the form and asks the provider for the account, whose number then goes to the login
// window. Closing it goes back to the login window.
class frmRegisterNew final : public BorderlessWindow {
    Q_OBJECT

public:
    // registered gets the new account number; backToLogin shows the login window again.
    frmRegisterNew(SignUpService &service, const ProcessState &state, QString termsOfUseUrl,
                   std::function<void(const QString &account)> registered, std::function<void()> backToLogin,
                   QWidget *parent = nullptr);

    // Shows the window and fetches the two lists.
    void load();
    // Whether a request of the window waits for its answer.
    bool waiting() const { return m_request.running(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void onRegister();
    void keepAccountMadeAfterClosing(const QString &account);

    SignUpService &m_service;
    const ProcessState &m_state;
    QString m_termsOfUseUrl;
    std::function<void(const QString &)> m_registered;
    std::function<void()> m_backToLogin;
    OutlineDrag *m_drag;
    WindowRequest m_request;

    PaintedLabel *Picture3;
    PictureButton *Picture1;
    PictureButton *Picture2;
    QLabel *lblUserName;
    QLineEdit *txt_username;
    QLabel *lblEmail;
    QLineEdit *txt_email;
    QLabel *lblPassword;
    QLineEdit *txt_password;
    QLabel *lblConfirmPassword;
    QLineEdit *txt_confirmPassword;
    QLabel *lblMobilePhone;
    QLineEdit *txt_mobilePhone;
    QLabel *lblCountry;
    QComboBox *cboCountry;
    QLabel *lblLanguage;
    QComboBox *cboLanguage;
    QCheckBox *chkTOS;
    ClickableLabel *lblTOS;
    QLabel *lblMessage;
    QPushButton *btnsubmit;
    WaitAnimation *QProGIF1;
};
