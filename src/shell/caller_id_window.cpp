/*
 * Builds the Call Options window and walks the caller ID through its service. load asks for the
 * current state, Send Code moves step 1 to step 2, Validate moves step 2 to the active view, and
 * Deactivate returns to step 1. Every request goes through the one WindowRequest member, which
 * runs one request at a time and turns the wait animation. When the window is closed while a
 * request waits, that member holds back both the close and the deletion until the answer arrives.
 * Which view is current is held only by which widgets are visible.
 */
#include "caller_id_window.h"

#include "chrome/fit_text.h"
#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/outline_drag.h"
#include "chrome/wait_animation.h"
#include "core/process_state.h"
#include "services/caller_id.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

frmCallOptions::frmCallOptions(CallerIdService &service, const ProcessState &state, QWidget *owner)
    : BorderlessWindow(QStringLiteral("frmCallOptions"), 5595, 4680, owner, Qt::Tool)
    , m_service(service)
    , m_state(state)
    , m_owner(owner)
    , m_drag(new OutlineDrag(this))
    , m_request(*this, state)
{
    setWindowTitle(QStringLiteral("Call Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    Picture3 = makeLogo(this, "Picture3", QRect(60, 60, 1455, 495));
    Picture1 = new PictureButton(QStringLiteral("Picture1"), QStringLiteral(":/assets/minimize.svg"),
                                 QRect(4380, 0, 590, 320), this);
    Picture2 = new PictureButton(QStringLiteral("Picture2"), QStringLiteral(":/assets/close.svg"),
                                 QRect(4965, 0, 590, 320), this);
    lblCallerID = makeLabel(this, "lblCallerID", QStringLiteral("Set Caller ID"), QRect(120, 720, 1455, 255));
    // Step 1's and step 2's labels share the same top and never show together, because showView
    // shows one set per view.
    lblCIDStep1 =
        makeLabel(this, "lblCIDStep1", QStringLiteral("Step 1: Enter your country code and mobile phone number."),
                  QRect(120, 1140, 5460, 480));
    lblCIDStep1->setWordWrap(true);
    lblCIDStep2 = makeLabel(this, "lblCIDStep2", QStringLiteral("Step 2: Enter validation code from SMS."),
                            QRect(120, 1140, 3855, 240));
    lblCIDMessage = makeLabel(this, "lblCIDMessage", QString(), QRect(300, 1380, 4125, 360));
    lblCIDMessage->setWordWrap(true);
    cmdCIDDeactivate = makeButton(this, "cmdCIDDeactivate", QStringLiteral("Deactivate"), QRect(4320, 1320, 1095, 315));
    txtCIDStep1 = makeTextBox(this, "txtCIDStep1", QRect(240, 1740, 3975, 315));
    cmdCIDStep1 = makeButton(this, "cmdCIDStep1", QStringLiteral("Send Code"), QRect(4320, 1740, 1095, 315));
    txtCIDStep2 = makeTextBox(this, "txtCIDStep2", QRect(1320, 1740, 2895, 315));
    // This button sits where cmdCIDStep1 sits, and the two text boxes share a row, so the two
    // steps swap in place.
    cmdCIDStep2 = makeButton(this, "cmdCIDStep2", QStringLiteral("Validate"), QRect(4320, 1740, 1095, 315));
    cmdCIDBack = makeButton(this, "cmdCIDBack", QStringLiteral("< Back"), QRect(120, 1740, 1095, 315));
    for (QPushButton *button : {cmdCIDDeactivate, cmdCIDStep1, cmdCIDStep2, cmdCIDBack})
        setBold(button, 8.25);
    QProGIF1 = new WaitAnimation("QProGIF1", QRect(2520, 2040, 495, 495), this);
    // This is the animation the request turns while it waits for an answer.
    m_request.showBusyOn(QProGIF1);
    for (QWidget *label : std::initializer_list<QWidget *>{lblCallerID, lblCIDStep1, lblCIDStep2, lblCIDMessage}) {
        setBold(label, 9.75);
        paintLabel(label, m_state.LabelForeColor);
    }
    // The step widgets and the message stay hidden until load picks a view.
    for (QWidget *hidden : std::initializer_list<QWidget *>{lblCIDStep1, lblCIDStep2, lblCIDMessage, txtCIDStep1,
                                                            cmdCIDStep1, txtCIDStep2, cmdCIDStep2, cmdCIDBack})
        hidden->hide();
    m_drag->attach(Picture3);
    connect(Picture1, &PictureButton::clicked, this, &QWidget::showMinimized);
    connect(Picture2, &PictureButton::clicked, this, &QWidget::close);
    connect(cmdCIDStep1, &QPushButton::clicked, this, &frmCallOptions::sendCode);
    connect(cmdCIDStep2, &QPushButton::clicked, this, &frmCallOptions::validate);
    connect(cmdCIDDeactivate, &QPushButton::clicked, this, &frmCallOptions::deactivate);
    // Back sends no request: it only swaps the visible widgets, so the number typed in step 1 is
    // still in its box.
    connect(cmdCIDBack, &QPushButton::clicked, this, [this] { showView(View::Step1); });
    // The texts of all three views are fitted now, hidden ones too.
    FitLabels(this);
    // With an owner the window is centred on it; otherwise it keeps the place set by the
    // constructor above.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void frmCallOptions::closeEvent(QCloseEvent *event)
{
    // A request still waits for its answer: the window goes out of sight now and ends when the answer is in.
    if (m_request.postponeClose(event))
        return;
    // Only a close that really goes ahead brings the owner back to the front; a postponed one
    // returns earlier.
    if (m_owner) {
        m_owner->show();
        m_owner->activateWindow();
    }
    BorderlessWindow::closeEvent(event);
}

// Each view's controls are shown and the other views' controls hidden in one pass, so no switch
// leaves two views showing. The title, the logo and the window buttons are not touched.
void frmCallOptions::showView(View view)
{
    const bool active = view == View::Active;
    const bool step1 = view == View::Step1;
    const bool step2 = view == View::Step2;
    lblCIDMessage->setVisible(active);
    cmdCIDDeactivate->setVisible(active);
    for (QWidget *control : std::initializer_list<QWidget *>{lblCIDStep1, txtCIDStep1, cmdCIDStep1})
        control->setVisible(step1);
    for (QWidget *control : std::initializer_list<QWidget *>{lblCIDStep2, txtCIDStep2, cmdCIDStep2, cmdCIDBack})
        control->setVisible(step2);
}

// The request may hold back the deletion that WA_DeleteOnClose posts while an answer is still due;
// every other event goes to the base class.
bool frmCallOptions::event(QEvent *event)
{
    return m_request.postponeDeletion(event) || BorderlessWindow::event(event);
}

// Both an empty outcome and an abandoned one give false, so every caller returns without touching
// widgets that may be ending.
template <typename Request> bool frmCallOptions::run(Request request)
{
    // One request at a time: a press while one waits does nothing.
    const auto outcome = m_request.run(request);
    return outcome && !outcome->abandoned;
}

void frmCallOptions::load()
{
    // The window comes to the front first; when the program is exiting, no request is sent and no
    // view is chosen.
    QWidget::show();
    raise();
    activateWindow();
    if (m_state.AppExiting)
        return;
    CallerIdService::Outcome outcome;
    // The lambda stores the service's answer in the local outcome through the reference capture,
    // because run only reports whether to go on.
    if (!run([&] { return outcome = m_service.load(); }))
        return;
    // Any failed load shows step 1, filled in with whatever number the state holds, so the user
    // can register that number again.
    if (outcome.succeeded) {
        lblCIDMessage->setText(QStringLiteral("Your Caller ID is ") + m_state.CallerIdNumber + QLatin1Char('.'));
        showView(View::Active);
    } else {
        txtCIDStep1->setText(m_state.CallerIdNumber);
        showView(View::Step1);
    }
}

void frmCallOptions::sendCode()
{
    CallerIdService::Outcome outcome;
    if (!run([&] { return outcome = m_service.sendCode(txtCIDStep1->text()); }))
        return;
    // The service's code is shown in brackets, as "Register Caller ID API failed. (code)"; the
    // window stays on step 1 with the number still typed.
    if (outcome.succeeded)
        showView(View::Step2);
    else
        AppMessageBox(QStringLiteral("Register Caller ID API failed. (") + outcome.code + QLatin1Char(')'), this, true,
                      QStringLiteral("Ok"));
}

void frmCallOptions::validate()
{
    CallerIdService::Outcome outcome;
    if (!run([&] { return outcome = m_service.validate(txtCIDStep2->text()); }))
        return;
    // On success the message reads the number from the state, not from either text box.
    if (outcome.succeeded) {
        lblCIDMessage->setText(QStringLiteral("Your Caller ID is ") + m_state.CallerIdNumber + QLatin1Char('.'));
        showView(View::Active);
    } else {
        // A refused code leaves step 2 showing, so the code can be typed again or Back pressed.
        QMessageBox::information(this, QStringLiteral("Quorvane"),
                                 QStringLiteral("Unable to activate Caller ID. (") + outcome.code + QLatin1Char(')'));
    }
}

void frmCallOptions::deactivate()
{
    CallerIdService::Outcome outcome;
    if (!run([&] { return outcome = m_service.deactivate(); }))
        return;
    // After a deactivation the old message is cleared, so no stale number shows if the active view
    // returns.
    if (outcome.succeeded) {
        lblCIDMessage->clear();
        showView(View::Step1);
    } else {
        // The number is still active: the window says so instead of showing step 1 as if it had gone.
        AppMessageBox(QStringLiteral("Unable to deactivate Caller ID. (") + outcome.code + QLatin1Char(')'), this, true,
                      QStringLiteral("Ok"));
    }
}
