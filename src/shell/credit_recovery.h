#pragma once

#include <QString>

class Pelorin1;
struct ProcessState;

// Out of credit, recovered in place: a call refused for lack of credit opens Add Funds with the coupon box
// ready, and once a coupon is redeemed the program offers to dial the same number again. Off unless the
// deployment turns it on.
class CreditRecovery final {
public:
    CreditRecovery(ProcessState &state, Pelorin1 &window, bool enabled);

    void refused(const QString &number);
    void recharged();

    QString waitingNumber() const { return m_number; }

private:
    void offerAgain();

    ProcessState &m_state;
    Pelorin1 &m_window;
    bool m_enabled;
    QString m_number;
};
