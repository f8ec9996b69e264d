#include "credit_recovery.h"

#include "chrome/message_box.h"
#include "core/process_state.h"
#include "dial_pad_tab.h"
#include "main_window.h"

#include <QTimer>

#include <utility>

namespace {

constexpr int DialPadTabIndex = 0;
constexpr int FundsTabIndex = 4;

} // namespace

CreditRecovery::CreditRecovery(ProcessState &state, Pelorin1 &window, bool enabled)
    : m_state(state)
    , m_window(window)
    , m_enabled(enabled)
{
}

void CreditRecovery::refused(const QString &number)
{
    if (!m_enabled)
        return;
    m_number = number;
    // After the call's end has been handled: the box waits for the user. Then the tab empties the coupon box and
    // gives it the focus.
    QTimer::singleShot(0, &m_window, [this, number] {
        AppMessageBox(QStringLiteral("Your balance does not cover a call to ") + number +
                          QStringLiteral(". Recharge here, and the program offers the call again."),
                      &m_window, true);
        m_window.activateWindow();
        m_window.SelectTab(FundsTabIndex);
    });
}

void CreditRecovery::recharged()
{
    if (m_number.isEmpty())
        return;
    // Asked once the recharge's own handling has finished.
    QTimer::singleShot(0, &m_window, [this] { offerAgain(); });
}

void CreditRecovery::offerAgain()
{
    if (m_number.isEmpty())
        return;
    const QString number = std::exchange(m_number, QString());
    if (AppMessageBox(QStringLiteral("Your account is recharged. Call ") + number + QStringLiteral(" again?"),
                      &m_window) != QLatin1String("Yes"))
        return;
    if (!m_state.LineRegistered || m_state.InCall)
        return;
    m_window.SelectTab(DialPadTabIndex);
    m_window.dialPad().dial(number);
}
