#pragma once

#include "chrome/borderless_window.h"

#include <QTimer>

#include <functional>

class OutlineDrag;
class PaintedLabel;
class PicturePair;
class QLabel;

// The window of a call ringing in: the caller, Accept and Reject. It rings every 1.5 seconds and gives up
// after 15 seconds unanswered. It is modal over the program's windows but does not block its caller: the
// engine's events keep coming while it is open.
class frmIncoming final : public BorderlessWindow {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> accept;
        std::function<void()> reject;
        std::function<void()> miss; // nobody answered in time
        std::function<void(const QString &)> playFile;
    };

    // callerName: the contact's name for the caller, on a line of its own; empty for none.
    frmIncoming(const QString &callerId, Actions actions, QWidget *owner, const QString &callerName = {});

    PaintedLabel *Picture1;
    QLabel *lblIncomingCall;
    QLabel *lblCallerName;
    PicturePair *acceptButton; // picAccept_P in front of picAccept
    PicturePair *rejectButton; // picReject_P in front of picReject
    QTimer TimerSound;
    QTimer TimerPrompt;

    // Ticks of TimerPrompt since the window opened.
    qint16 promptTicks() const { return m_promptTicks; }

private:
    void onPromptTick();

    Actions m_actions;
    OutlineDrag *m_drag;
    qint16 m_promptTicks = 0;
};
