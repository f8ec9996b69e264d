#pragma once

#include "chrome/borderless_window.h"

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

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onRegister();
    void setWaiting(bool waiting);
    // After a request: false when the window must stop (closed meanwhile, or the program is ending).
    bool stillWanted(bool abandoned);

    SignUpService &m_service;
    const ProcessState &m_state;
    QString m_termsOfUseUrl;
    std::function<void(const QString &)> m_registered;
    std::function<void()> m_backToLogin;
    OutlineDrag *m_drag;
    bool m_busy = false;
    bool m_closeWhenDone = false;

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
