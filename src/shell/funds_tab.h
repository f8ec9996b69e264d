#pragma once

#include "main_tab.h"

#include <QPointer>

struct AccountServices;
struct ProcessState;
class ClickableLabel;
class frmFindAgents;
class QLabel;
class QLineEdit;
class QPushButton;

// The Add Funds tab (fraTab(4)): a coupon, or a voucher account and PIN (not offered), and Recharge.
class FundsTab final : public MainTab {
    Q_OBJECT

public:
    // Without services the tab shows its controls and does nothing.
    FundsTab(const ProcessState &state, AccountServices *services, QWidget *parent);

    void selected() override;
    void setLabelColour(const QColor &colour) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void recharge();
    void openLocalAgents();

    const ProcessState &m_state;
    AccountServices *m_services;
    bool m_busy = false;
    QLabel *lblRecharge1;
    QLabel *lblRecharge2;
    QLabel *lblRecharge3;
    QLabel *lblRecharge4;
    QLabel *lblRecharge5;
    QPushButton *cmdRecharge;
    QLineEdit *txtRechargeCoupon;
    QLineEdit *txtSrcAccount;
    QLineEdit *txtSrcPin;
    ClickableLabel *lblFindLclAgent;
    QPointer<frmFindAgents> m_agents;
};
