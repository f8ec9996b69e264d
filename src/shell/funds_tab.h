#pragma once

#include "main_tab.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The Add Funds tab (fraTab(4)): a coupon, or a voucher account and PIN (not offered), and Recharge.
class FundsTab final : public MainTab {
    Q_OBJECT

public:
    explicit FundsTab(QWidget *parent);

    void selected() override;
    void setLabelColour(const QColor &colour) override;

private:
    QLabel *lblRecharge1;
    QLabel *lblRecharge2;
    QLabel *lblRecharge3;
    QLabel *lblRecharge4;
    QLabel *lblRecharge5;
    QPushButton *cmdRecharge;
    QLineEdit *txtRechargeCoupon;
    QLineEdit *txtSrcAccount;
    QLineEdit *txtSrcPin;
};
