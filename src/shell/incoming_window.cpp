/*
 * Builds the incoming-call window with the caller's id, an optional name line, Accept and Reject
 * picture buttons, and two timers started in the constructor. TimerSound asks the playFile action
 * to play the ringing every 1.5 seconds; TimerPrompt counts ticks and after MissedAfterTicks
 * treats the call as missed. Each way out stops the ringing, calls the matching accept, reject or
 * miss action if one is set, and closes the window, which WA_DeleteOnClose then deletes.
 */
#include "incoming_window.h"

#include "chrome/form_helpers.h"
#include "chrome/outline_drag.h"
#include "chrome/picture_button.h"
#include "chrome/picture_pair.h"

namespace {

// At one TimerPrompt tick a second, 15 ticks are the 15 seconds a call rings before it counts as
// missed.
constexpr int MissedAfterTicks = 15;

PicturePair *makeButton(QWidget *parent, const QString &name, int left, const QString &caption, const QColor &colour)
{
    const QRect at(left, 1500, 1800, 540);
    // Each button is a pair of faces painted with the caption and colour: the _P face shown
    // pressed, the other released; all share top 1500 and size 1800 by 540 twips, only left
    // differs.
    return new PicturePair(parent, name + QStringLiteral("_P"), name, at, KeyFacePainter(caption, colour, false),
                           KeyFacePainter(caption, colour, true));
}

} // namespace

frmIncoming::frmIncoming(const QString &callerId, Actions actions, QWidget *owner, const QString &callerName)
    : BorderlessWindow(QStringLiteral("frmIncoming"), 4500, 2400, owner, Qt::Dialog)
    , m_actions(std::move(actions))
    , m_drag(new OutlineDrag(this))
{
    setWindowTitle(QStringLiteral("Incoming Call"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    // Dragging the window or its logo moves it through OutlineDrag.
    Picture1 = makeLogo(this, "Picture1", QRect(120, 90, 1800, 600));
    m_drag->attach(this);
    m_drag->attach(Picture1);
    lblIncomingCall = makeLabel(this, "lblIncomingCall", QStringLiteral("Incoming Call From ") + callerId,
                                QRect(120, 780, 4260, 390));
    lblIncomingCall->setAlignment(Qt::AlignCenter);
    setBold(lblIncomingCall, 10);
    lblCallerName = makeLabel(this, "lblCallerName", callerName, QRect(120, 1170, 4260, 300));
    lblCallerName->setAlignment(Qt::AlignCenter);
    lblCallerName->setVisible(!callerName.isEmpty());
    acceptButton = makeButton(this, QStringLiteral("picAccept"), 480, QStringLiteral("Accept"), QColor(46, 160, 67));
    rejectButton = makeButton(this, QStringLiteral("picReject"), 2220, QStringLiteral("Reject"), QColor(200, 48, 48));
    connect(acceptButton, &PicturePair::released, this, [this] {
        acceptButton->showReleased();
        // The ringing stops before the action runs, so the sound does not go on during accept.
        TimerSound.stop();
        if (m_actions.accept)
            m_actions.accept();
        close();
    });
    connect(rejectButton, &PicturePair::released, this, [this] {
        rejectButton->showReleased();
        TimerSound.stop();
        if (m_actions.reject)
            m_actions.reject();
        close();
    });

    TimerSound.setObjectName(QStringLiteral("TimerSound"));
    TimerSound.setParent(this);
    TimerSound.setInterval(1500);
    connect(&TimerSound, &QTimer::timeout, this, [this] {
        if (m_actions.playFile)
            m_actions.playFile(QStringLiteral("ringing.wav"));
    });
    TimerPrompt.setObjectName(QStringLiteral("TimerPrompt"));
    TimerPrompt.setParent(this);
    TimerPrompt.setInterval(1000);
    connect(&TimerPrompt, &QTimer::timeout, this, &frmIncoming::onPromptTick);
    TimerSound.start();
    TimerPrompt.start();
    centreOnScreen();
}

void frmIncoming::onPromptTick()
{
    ++m_promptTicks;
    // The 15th tick, 15 seconds after opening, reaches MissedAfterTicks and ends the call as
    // missed.
    if (m_promptTicks < MissedAfterTicks)
        return;
    TimerSound.stop();
    TimerPrompt.stop();
    if (m_actions.miss)
        m_actions.miss();
    close();
}
