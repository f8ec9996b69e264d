#include "link_dialer.h"

#include "chrome/message_box.h"
#include "core/activity_log.h"
#include "core/process_state.h"
#include "dial_pad_tab.h"
#include "login/login_window.h"
#include "main_window.h"
#include "telephony/call_control.h"
#include "telephony/dial_link.h"

#include <QTimer>

namespace {

// The window the user works with now: the main window, or before the login the login window.
QWidget *frontWindow(Pelorin1 &window)
{
    if (window.isVisible())
        return &window;
    frnLogin *login = window.loginWindow();
    return login && login->isVisible() ? login : nullptr;
}

} // namespace

LinkDialer::LinkDialer(ProcessState &state, const ActivityLog &log, Pelorin1 &window, CallControl &calls)
    : m_state(state)
    , m_log(log)
    , m_window(window)
    , m_calls(calls)
{
}

void LinkDialer::take(const QString &link)
{
    const DialLink read = ReadDialLink(link);
    if (!read.error.isEmpty()) {
        m_log.LogDebug(QStringLiteral("Link refused: ") + read.error);
        // Shown after the hand-over has been answered, so that the second start is not kept waiting.
        QTimer::singleShot(0, this, [this, error = read.error] { AppMessageBox(error, frontWindow(m_window), true); });
        return;
    }
    m_log.LogDebug(QStringLiteral("Link to dial: ") + read.number);
    m_waiting = read.number;
    QTimer::singleShot(0, this, [this] { offer(); });
}

void LinkDialer::lineReady()
{
    QTimer::singleShot(0, this, [this] { offer(); });
}

void LinkDialer::offer()
{
    if (m_waiting.isEmpty() || !m_state.LineRegistered)
        return;
    // A window kept in the tray comes out for the question.
    if (!m_window.isVisible())
        m_window.showMainWindow();
    const QString number = std::exchange(m_waiting, QString());
    if (m_state.InCall) {
        AppMessageBox(QStringLiteral("Finish the call in progress before you dial ") + number + QLatin1Char('.'),
                      &m_window, true);
        return;
    }
    if (!m_window.isVisible())
        return;
    m_window.SelectTab(0);
    m_window.dialPad().setDialledText(number);
    m_window.bringToFront();
    if (AppMessageBox(QStringLiteral("Call ") + number + QStringLiteral("?"), &m_window) != QLatin1String("Yes"))
        return;
    // The line or the call may have changed while the question was open.
    if (m_state.LineRegistered && !m_state.InCall && m_window.dialPad().dialledText().trimmed() == number)
        m_calls.click_call();
}
