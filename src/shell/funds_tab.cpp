#include "funds_tab.h"

#include "chrome/form_helpers.h"

#include <QPushButton>

FundsTab::FundsTab(QWidget *parent)
    : MainTab(4, parent)
{
    lblRecharge1 = makeLabel(
        this, "lblRecharge1",
        QStringLiteral("Enter a coupon or voucher account to recharge the account you are currently logged in as."),
        QRect(240, 120, 6255, 675));
    lblRecharge1->setWordWrap(true);
    lblRecharge2 = makeLabel(this, "lblRecharge2", QStringLiteral("Coupon Number"), QRect(660, 1560, 1575, 375));
    txtRechargeCoupon = makeTextBox(this, "txtRechargeCoupon", QRect(2460, 1560, 3735, 375));
    txtRechargeCoupon->setFont(QFont(QStringLiteral("Tahoma"), 11));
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
