/*
 * The registration window builds a fixed layout in twips: labelled boxes and lists, a terms check
 * box with its link, a message line, the Register button and a wait animation. load shows the
 * window and fills the language and country lists through m_request. Register checks the form
 * locally, then asks the service for the account and hands its number to m_registered. m_request
 * runs each request and can postpone both the close and the deletion of the window while one
 * waits. Closing normally calls m_backToLogin, which onRegister clears before it closes after a
 * success.
 */
#include "register_window.h"

#include "chrome/busy_cursor.h"
#include "chrome/fit_text.h"
#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/outline_drag.h"
#include "chrome/wait_animation.h"
#include "core/process_state.h"
#include "services/sign_up.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

namespace {

// Left edge and width in twips, shared by every label, box and list, so the blocks line up in one
// column.
constexpr int left = 360;
constexpr int fieldWidth = 3780;

// A label with its box below it, a block of the form.
QLineEdit *labelledBox(QWidget *parent, QLabel *&label, const char *labelName, const QString &caption,
                       const char *boxName, int top, int maxLength)
{
    // The label is 255 twips tall and its box starts right below it and is 345 tall, so a block
    // spans 600 twips. With tops 720 apart (1020, 1740, 2460 and so on), 120 twips separate the
    // blocks.
    label = makeLabel(parent, labelName, caption, QRect(left, top, fieldWidth, 255));
    QLineEdit *box = makeTextBox(parent, boxName, QRect(left, top + 255, fieldWidth, 345));
    box->setMaxLength(maxLength);
    return box;
}

QComboBox *labelledList(QWidget *parent, QLabel *&label, const char *labelName, const QString &caption,
                        const char *listName, int top)
{
    label = makeLabel(parent, labelName, caption, QRect(left, top, fieldWidth, 255));
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(listName));
    // Editable with NoInsert: the user may type a value that is not in the list. It is read
    // through currentText but is never added as an entry.
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setGeometry(twipsRect(left, top + 255, fieldWidth, 345));
    return list;
}

} // namespace

frmRegisterNew::frmRegisterNew(SignUpService &service, const ProcessState &state, QString termsOfUseUrl,
                               std::function<void(const QString &)> registered, std::function<void()> backToLogin,
                               QWidget *parent)
    : BorderlessWindow(QStringLiteral("frmRegisterNew"), 4500, 7485, parent)
    , m_service(service)
    , m_state(state)
    , m_termsOfUseUrl(std::move(termsOfUseUrl))
    , m_registered(std::move(registered))
    , m_backToLogin(std::move(backToLogin))
    , m_drag(new OutlineDrag(this))
    , m_request(*this, state)
{
    setWindowTitle(QStringLiteral("New User Registration"));
    // The window deletes itself once closed; event() holds that deletion back while a request
    // still waits.
    setAttribute(Qt::WA_DeleteOnClose);
    Picture3 = makeLogo(this, "Picture3", QRect(240, 120, 2400, 800));
    Picture1 = new PictureButton(QStringLiteral("Picture1"), QStringLiteral(":/assets/minimize.svg"),
                                 QRect(3240, 120, 590, 320), this);
    Picture2 = new PictureButton(QStringLiteral("Picture2"), QStringLiteral(":/assets/close.svg"),
                                 QRect(3825, 120, 590, 320), this);
    // Length limits per box: 16 for the user name and passwords, 255 for the email, 20 for the
    // phone.
    txt_username = labelledBox(this, lblUserName, "lblUserName", QStringLiteral("Username"), "txt_username", 1020, 16);
    txt_username->setFont(designFont(QStringLiteral("Tahoma"), 11.25));
    txt_email = labelledBox(this, lblEmail, "lblEmail", QStringLiteral("Email"), "txt_email", 1740, 255);
    txt_password = labelledBox(this, lblPassword, "lblPassword", QStringLiteral("Password"), "txt_password", 2460, 16);
    txt_password->setEchoMode(QLineEdit::Password);
    txt_confirmPassword = labelledBox(this, lblConfirmPassword, "lblConfirmPassword",
                                      QStringLiteral("Confirm Password"), "txt_confirmPassword", 3180, 16);
    txt_confirmPassword->setEchoMode(QLineEdit::Password);
    txt_mobilePhone = labelledBox(this, lblMobilePhone, "lblMobilePhone", QStringLiteral("Mobile Phone (optional)"),
                                  "txt_mobilePhone", 3900, 20);
    cboCountry = labelledList(this, lblCountry, "lblCountry", QStringLiteral("Country"), "cboCountry", 4620);
    cboLanguage = labelledList(this, lblLanguage, "lblLanguage", QStringLiteral("Language"), "cboLanguage", 5340);
    chkTOS = new QCheckBox(QStringLiteral("I agree to the "), this);
    chkTOS->setObjectName(QStringLiteral("chkTOS"));
    chkTOS->setGeometry(twipsRect(left, 6120, 1800, 300));
    lblTOS = new ClickableLabel(QStringLiteral("Terms of Use"), this);
    lblTOS->setObjectName(QStringLiteral("lblTOS"));
    lblTOS->setGeometry(twipsRect(2160, 6120, 1500, 300));
    lblTOS->setCursor(Qt::PointingHandCursor);
    lblTOS->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    lblMessage = makeLabel(this, "lblMessage", QString(), QRect(left, 6600, 2400, 780));
    lblMessage->setWordWrap(true);
    btnsubmit = new QPushButton(QStringLiteral("&Register"), this);
    btnsubmit->setObjectName(QStringLiteral("btnsubmit"));
    btnsubmit->setGeometry(twipsRect(2880, 6600, 1260, 400));
    btnsubmit->setDefault(true);
    QProGIF1 = new WaitAnimation("QProGIF1", QRect(3300, 7020, 450, 450), this);
    // m_request is given the wait animation to use for its requests.
    m_request.showBusyOn(QProGIF1);
    for (QWidget *label :
         std::initializer_list<QWidget *>{lblUserName, lblEmail, lblPassword, lblConfirmPassword, lblMobilePhone,
                                          lblCountry, lblLanguage, lblMessage, chkTOS, lblTOS}) {
        setBold(label, 9.75);
        // lblTOS keeps the blue of its style sheet, so only the other controls take the configured
        // label colour.
        if (label != lblTOS)
            paintLabel(label, m_state.LabelForeColor);
    }
    m_drag->attach(Picture3);
    connect(Picture1, &PictureButton::clicked, this, &QWidget::showMinimized);
    connect(Picture2, &PictureButton::clicked, this, &QWidget::close);
    connect(btnsubmit, &QPushButton::clicked, this, &frmRegisterNew::onRegister);
    // "Register" is the window's default button: Enter registers from every control but a focused button,
    // which takes it itself. (Outside a dialog a default button needs this; an editable list eats the key.)
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, [this] {
            auto *button = qobject_cast<QPushButton *>(focusWidget());
            if (!button)
                button = btnsubmit;
            // A hidden or disabled button takes no click, so Enter does nothing while Register is
            // disabled during a request.
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
    // The terms open in the user's browser, started by the desktop rather than a command line.
    connect(lblTOS, &ClickableLabel::clicked, this, [this] { QDesktopServices::openUrl(QUrl(m_termsOfUseUrl)); });
    FitLabels(this);
    // The link reads on from the check box's caption.
    chkTOS->ensurePolished();
    // Polishing first makes sizeHint reflect the bold font and style. The check box then shrinks
    // to the width of its caption, and the link is placed one pixel past its right edge.
    chkTOS->resize(chkTOS->sizeHint().width(), chkTOS->height());
    lblTOS->move(chkTOS->geometry().right() + 1, lblTOS->y());
    centreOnScreen();
}

void frmRegisterNew::closeEvent(QCloseEvent *event)
{
    // A request still waits: the window goes out of sight now and ends when the answer is in.
    if (m_request.postponeClose(event))
        return;
    if (m_backToLogin)
        m_backToLogin();
    BorderlessWindow::closeEvent(event);
}

// When postponeDeletion takes the event, the base class never sees it.
bool frmRegisterNew::event(QEvent *event)
{
    return m_request.postponeDeletion(event) || BorderlessWindow::event(event);
}

void frmRegisterNew::load()
{
    // The window is on screen before the lists load, so the user sees it while the requests wait.
    show();
    raise();
    activateWindow();
    if (m_state.AppExiting)
        return;
    // The languages come first. If they fail or are abandoned, the countries are never fetched and
    // the focus is not set.
    const auto languages = m_request.run([this] { return m_service.fetchLanguages(); });
    if (!languages || languages->abandoned)
        return;
    cboLanguage->addItems(languages->entries);
    // No entry is preselected, so currentText stays empty until the user picks or types one.
    cboLanguage->setCurrentIndex(-1);
    const auto countries = m_request.run([this] { return m_service.fetchCountries(); });
    if (!countries || countries->abandoned)
        return;
    cboCountry->addItems(countries->entries);
    cboCountry->setCurrentIndex(-1);
    txt_username->setFocus();
}

void frmRegisterNew::onRegister()
{
    // A second click or Enter while a request waits is ignored.
    if (m_request.running())
        return;
    lblMessage->setText(QStringLiteral("Registering New Account..."));
    const SignUpService::Form form{txt_username->text(),        txt_email->text(),       txt_password->text(),
                                   txt_confirmPassword->text(), txt_mobilePhone->text(), cboCountry->currentText(),
                                   cboLanguage->currentText(),  chkTOS->isChecked()};
    // A refusal names a field by its object name, for example "txt_email" as set in labelledBox,
    // so findChild can focus it. A name with no matching child just leaves the focus where it is.
    if (const auto refusal = SignUpService::check(form)) {
        lblMessage->clear();
        AppMessageBox(refusal->message, this, true, QStringLiteral("Ok"));
        if (auto *field = findChild<QWidget *>(QLatin1String(refusal->field)))
            field->setFocus();
        return;
    }
    btnsubmit->setEnabled(false);
    lblMessage->setText(QStringLiteral("Registering..."));
    // Declared outside the request so that the lambda's assignment keeps the provider's answer
    // even when run returns nothing.
    SignUpService::Registration registration;
    std::optional<SignUpService::Registration> answered;
    {
        // The busy cursor lasts only for the request and is gone before any message box opens.
        const BusyCursor busy;
        answered = m_request.run([&] { return registration = m_service.registerUser(form); });
    }
    if (!answered) {
        // Closed while the provider made the account: the account is the user's all the same. The login window
        // (back already) takes its number, and says so.
        if (m_request.closedWhileWaiting() && !registration.abandoned && !registration.accountNumber.isEmpty())
            keepAccountMadeAfterClosing(registration.accountNumber);
        return;
    }
    // Register is enabled again before the outcome is judged, so a failed attempt can be retried.
    btnsubmit->setEnabled(true);
    if (answered->abandoned)
        return;
    // An empty account number means the provider refused. Its errorText shows both in the box and
    // on the message line.
    if (registration.accountNumber.isEmpty()) {
        AppMessageBox(QStringLiteral("registration failed: ") + registration.errorText, this, true,
                      QStringLiteral("Ok"));
        lblMessage->setText(QStringLiteral("Failed to register. = (") + registration.errorText + QLatin1Char(')'));
        return;
    }
    lblMessage->clear();
    AppMessageBox(QStringLiteral("Thanks for registering."), this, true, QStringLiteral("Ok"));
    // The account and the callback are copied to locals so that the call after close() uses
    // nothing of the window's members.
    const QString account = registration.accountNumber;
    auto registered = m_registered;
    // The login window takes over; this window ends without going back to it a second time.
    m_backToLogin = nullptr;
    close();
    registered(account);
}

void frmRegisterNew::keepAccountMadeAfterClosing(const QString &account)
{
    // Copied before the call, as in onRegister. The message box has no parent because the window
    // is already out of sight.
    const auto registered = m_registered;
    registered(account);
    AppMessageBox(QStringLiteral("Thanks for registering."), nullptr, true, QStringLiteral("Ok"));
}
