// The controls of the SMS, History and Add Funds tabs.

#include "form_helpers.h"
#include "main_window.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

// Lays out the SMS controls on the given frame. This method connects no handlers to them, and the
// contacts row it creates is hidden before any other widget is added.
void Pelorin1::buildSmsTab(QFrame *tab)
{
    lblSMS1 = makeLabel(tab, "lblSMS1", QStringLiteral("Select Contacts"), QRect(840, 1200, 1815, 255));
    lblSMS2 = makeLabel(tab, "lblSMS2", QStringLiteral("OR"), QRect(2760, 1200, 600, 255));
    cmbContacts = new QComboBox(tab);
    cmbContacts->setObjectName(QStringLiteral("cmbContacts"));
    cmbContacts->setGeometry(twipsRect(3360, 1140, 2415, 375));
    // The label, the "OR" and the contacts list are created so that the members exist, then hidden
    // here in every case. The instructions label spans y 540 to 1035, so the row at 1140–1200
    // would sit just below it.
    for (QWidget *unused : std::initializer_list<QWidget *>{lblSMS1, lblSMS2, cmbContacts})
        unused->hide();
    lblSMS3 = makeLabel(tab, "lblSMS3",
                        QStringLiteral("Enter a destination phone number including the country code. (sample India "
                                       "destination 919XXXXXXXXX)"),
                        QRect(360, 540, 6135, 495));
    lblSMS3->setWordWrap(true);
    lblSMS6 = makeLabel(tab, "lblSMS6", QStringLiteral("Phone Number"), QRect(840, 1800, 1815, 255));
    txtPhoneNumber = makeTextBox(tab, "txtPhoneNumber", QRect(840, 2100, 4935, 375));
    lblSMS5 = makeLabel(tab, "lblSMS5", QStringLiteral("Message"), QRect(840, 2700, 1455, 375));
    // The count is fixed text here: nothing in this method changes it as txtMsg is edited.
    lblSMS4 = makeLabel(tab, "lblSMS4", QStringLiteral("140 Characters remaining"), QRect(3180, 2700, 2625, 240));
    txtMsg = new QPlainTextEdit(tab);
    txtMsg->setObjectName(QStringLiteral("txtMsg"));
    txtMsg->setGeometry(twipsRect(840, 3000, 4935, 975));
    cmdSentMsg = new QPushButton(QStringLiteral("&Send Now"), tab);
    cmdSentMsg->setObjectName(QStringLiteral("cmdSentMsg"));
    cmdSentMsg->setGeometry(twipsRect(4680, 4380, 1150, 375));
    lblSMSStatusMessage = makeLabel(tab, "lblSMSStatusMessage", QString(), QRect(1200, 4380, 3015, 1275));
    lblSMSStatusMessage->setWordWrap(true);
    // Only the text-bearing controls get the 9.75 bold font; the hidden contacts row and the Send
    // button keep their default fonts.
    for (QWidget *widget : std::initializer_list<QWidget *>{lblSMS3, lblSMS4, lblSMS5, lblSMS6, txtPhoneNumber, txtMsg,
                                                            lblSMSStatusMessage})
        setBold(widget, 9.75);
}

// Lays out the time-zone chooser above a flat, five-column call-history list. Both start empty.
void Pelorin1::buildHistoryTab(QFrame *tab)
{
    lblCallHistory1 = makeLabel(tab, "lblCallHistory1", QStringLiteral("Time Zone"), QRect(10, 510, 1095, 255));
    Combo1 = new QComboBox(tab);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twipsRect(1080, 472, 4575, 330));
    Combo1->setFont(QFont(QStringLiteral("Tahoma"), 9));
    // QComboBox emits currentTextChanged when the first item is added to an empty box, so
    // onZoneChosen can already run while the list of zones is being filled, not only on a user's
    // choice.
    connect(Combo1, &QComboBox::currentTextChanged, this, &Pelorin1::onZoneChosen);
    ListView1 = new QTreeWidget(tab);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipsRect(10, 960, 6855, 4200));
    // No expand markers are drawn at the top level, so each history row reads as a plain table
    // line.
    ListView1->setRootIsDecorated(false);
    // Items added to this list must give their texts in this column order: Date, Number,
    // Destination, Duration, Cost.
    ListView1->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Number"), QStringLiteral("Destination"),
                                QStringLiteral("Duration"), QStringLiteral("Cost")});
}

// Lays out the recharge form: a coupon box and, below an "OR", a voucher account and PIN pair that
// is shown but disabled.
void Pelorin1::buildFundsTab(QFrame *tab)
{
    lblRecharge1 = makeLabel(
        tab, "lblRecharge1",
        QStringLiteral("Enter a coupon or voucher account to recharge the account you are currently logged in as."),
        QRect(240, 120, 6255, 675));
    lblRecharge1->setWordWrap(true);
    lblRecharge2 = makeLabel(tab, "lblRecharge2", QStringLiteral("Coupon Number"), QRect(660, 1560, 1575, 375));
    txtRechargeCoupon = makeTextBox(tab, "txtRechargeCoupon", QRect(2460, 1560, 3735, 375));
    // Only the coupon box gets the larger Tahoma 11 font; the voucher boxes keep what makeTextBox
    // gives them.
    txtRechargeCoupon->setFont(QFont(QStringLiteral("Tahoma"), 11));
    lblRecharge3 = makeLabel(tab, "lblRecharge3", QStringLiteral("OR"), QRect(3120, 2400, 615, 375));
    lblRecharge3->setAlignment(Qt::AlignCenter);
    lblRecharge4 = makeLabel(tab, "lblRecharge4", QStringLiteral("Voucher Account"), QRect(660, 3000, 1695, 375));
    txtSrcAccount = makeTextBox(tab, "txtSrcAccount", QRect(2460, 3000, 3735, 375));
    lblRecharge5 = makeLabel(tab, "lblRecharge5", QStringLiteral("Voucher Pin"), QRect(660, 3720, 1575, 375));
    txtSrcPin = makeTextBox(tab, "txtSrcPin", QRect(2460, 3720, 3735, 375));
    // The PIN is masked as it is typed.
    txtSrcPin->setEchoMode(QLineEdit::Password);
    // Vouchers are not offered: their boxes stay greyed out and a recharge goes by coupon.
    for (QWidget *voucher : std::initializer_list<QWidget *>{lblRecharge4, txtSrcAccount, lblRecharge5, txtSrcPin})
        voucher->setEnabled(false);
    cmdRecharge = new QPushButton(QStringLiteral("&Recharge"), tab);
    cmdRecharge->setObjectName(QStringLiteral("cmdRecharge"));
    cmdRecharge->setGeometry(twipsRect(5100, 4500, 1100, 375));
    // Only the labels are made bold; the three text boxes keep their own fonts.
    for (QWidget *label :
         std::initializer_list<QWidget *>{lblRecharge1, lblRecharge2, lblRecharge3, lblRecharge4, lblRecharge5})
        setBold(label, 9.75);
}
