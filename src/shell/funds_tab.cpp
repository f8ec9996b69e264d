#include "funds_tab.h"

#include "account_services.h"
#include "agents_window.h"

#include "chrome/busy_cursor.h"
#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "services/recharge.h"

#include <QKeyEvent>
#include <QPushButton>

FundsTab::FundsTab(const ProcessState &state, AccountServices *services, QWidget *parent)
    : MainTab(4, parent)
    , m_state(state)
    , m_services(services)
{
    lblRecharge1 = makeLabel(
        this, "lblRecharge1",
        QStringLiteral("Enter a coupon or voucher account to recharge the account you are currently logged in as."),
        QRect(240, 120, 6255, 675));
    lblRecharge1->setWordWrap(true);
    lblRecharge2 = makeLabel(this, "lblRecharge2", QStringLiteral("Coupon Number"), QRect(660, 1560, 1575, 375));
    txtRechargeCoupon = makeTextBox(this, "txtRechargeCoupon", QRect(2460, 1560, 3735, 375));
    txtRechargeCoupon->setFont(designFont(QStringLiteral("Tahoma"), 11.25));
    lblRecharge3 = makeLabel(this, "lblRecharge3", QStringLiteral("OR"), QRect(3120, 2400, 615, 375));
    lblRecharge3->setAlignment(Qt::AlignCenter);
    lblRecharge4 = makeLabel(this, "lblRecharge4", QStringLiteral("Voucher Account"), QRect(660, 3000, 1695, 375));
    txtSrcAccount = makeTextBox(this, "txtSrcAccount", QRect(2460, 3000, 3735, 375));
    lblRecharge5 = makeLabel(this, "lblRecharge5", QStringLiteral("Voucher Pin"), QRect(660, 3720, 1575, 375));
    txtSrcPin = makeTextBox(this, "txtSrcPin", QRect(2460, 3720, 3735, 375));
    txtSrcPin->setEchoMode(QLineEdit::Password);
    // Vouchers are not offered: their boxes stay greyed out and a recharge goes by coupon.
    for (QWidget *voucher : std::initializer_list<QWidget *>{lblRecharge4, txtSrcAccount, lblRecharge5, txtSrcPin})
        voucher->setEnabled(false);
    cmdRecharge = new QPushButton(QStringLiteral("&Recharge"), this);
    cmdRecharge->setObjectName(QStringLiteral("cmdRecharge"));
    cmdRecharge->setGeometry(twipsRect(5100, 4500, 1100, 375));
    for (QWidget *label :
         std::initializer_list<QWidget *>{lblRecharge1, lblRecharge2, lblRecharge3, lblRecharge4, lblRecharge5})
        setBold(label, 9.75);
    // The link to the local agents shows only where the provider offers them in the program; it sits below the
    // instructions, whose second line it would cover at the design's place.
    lblFindLclAgent = new ClickableLabel(QStringLiteral("Find Local Agent"), this);
    lblFindLclAgent->setObjectName(QStringLiteral("lblFindLclAgent"));
    lblFindLclAgent->setGeometry(twipsRect(4920, 1080, 1575, 255));
    lblFindLclAgent->setCursor(Qt::PointingHandCursor);
    const bool offered = m_services && m_services->offerLocalAgents;
    lblFindLclAgent->setVisible(offered);
    lblFindLclAgent->setEnabled(offered);
    connect(lblFindLclAgent, &ClickableLabel::clicked, this, &FundsTab::openLocalAgents);
    // Recharge is the tab's default button: Enter in the coupon box presses it.
    connect(cmdRecharge, &QPushButton::clicked, this, &FundsTab::recharge);
    connect(txtRechargeCoupon, &QLineEdit::returnPressed, this, &FundsTab::recharge);
}

void FundsTab::keyPressEvent(QKeyEvent *event)
{
    // Enter in the coupon box redeems the coupon; it must not go on to the window, where it would dial or hang
    // up on the dial pad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    MainTab::keyPressEvent(event);
}

void FundsTab::recharge()
{
    using Result = RechargeOutcome::Result;
    // One recharge at a time: a second click or Enter while the first waits for its answer does nothing.
    if (!m_services || m_busy)
        return;
    m_busy = true;
    cmdRecharge->setEnabled(false);
    RechargeOutcome outcome;
    {
        const BusyCursor busy;
        outcome = m_services->recharge.recharge(txtRechargeCoupon->text());
    }
    if (outcome.result == Result::Abandoned)
        return;
    if ((outcome.result == Result::Failed || outcome.result == Result::Unknown) && outcome.balance)
        m_services->showBalance(*outcome.balance);
    AppMessageBox(outcome.message, window(), true, QStringLiteral("Ok"));
    if (outcome.result == Result::NoCoupon)
        txtRechargeCoupon->setFocus();
    cmdRecharge->setEnabled(true);
    m_busy = false;
    if (outcome.result == Result::Recharged) {
        txtRechargeCoupon->clear();
        m_services->showBalance(outcome.balance.value_or(QString()));
        if (m_services->recharged)
            m_services->recharged();
    }
}

void FundsTab::openLocalAgents()
{
    if (!m_services || !m_services->offerLocalAgents)
        return;
    // Closing the window only hides it: shown again, it keeps its listing.
    if (m_agents) {
        bringForward(m_agents);
        return;
    }
    m_agents = new frmFindAgents(m_services->localAgents, m_state, window());
    m_agents->load();
}

void FundsTab::selected()
{
    txtRechargeCoupon->clear();
    txtRechargeCoupon->setFocus();
    txtSrcAccount->clear();
    txtSrcPin->clear();
}

void FundsTab::setLabelColour(const QColor &colour)
{
    for (QWidget *label :
         std::initializer_list<QWidget *>{lblRecharge1, lblRecharge2, lblRecharge3, lblRecharge4, lblRecharge5})
        paintLabel(label, colour);
}
