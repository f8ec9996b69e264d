/*
 * Builds the SMS tab and runs a send as two requests to SmsService: it asks the rate, asks the
 * user to confirm the cost, then sends. The status line and the wait animation follow each step,
 * and a returned balance is passed to showBalance. When the address book exists, the contacts list
 * is rebuilt each time the tab is selected, and choosing a contact copies its number into the
 * destination box. The Send button is disabled for the whole exchange, and a scope guard enables
 * it again on every way out.
 */
#include "sms_tab.h"

#include "account_services.h"

#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/wait_animation.h"
#include "services/contact_book.h"
#include "services/sms.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

SmsTab::SmsTab(AccountServices *services, QWidget *parent)
    : MainTab(2, parent)
    , m_services(services)
{
    // The contacts row sits below the instructions, which take three lines in this system's fonts.
    lblSMS1 = makeLabel(this, "lblSMS1", QStringLiteral("Select Contacts"), QRect(840, 1410, 1815, 255));
    lblSMS2 = makeLabel(this, "lblSMS2", QStringLiteral("OR"), QRect(2760, 1410, 600, 255));
    cmbContacts = new QComboBox(this);
    cmbContacts->setObjectName(QStringLiteral("cmbContacts"));
    cmbContacts->setGeometry(twipsRect(3360, 1350, 2415, 375));
    // The list of contacts shows only where the provider offers the address book; a choice fills the number.
    for (QWidget *contactsOnly : std::initializer_list<QWidget *>{lblSMS1, lblSMS2, cmbContacts})
        contactsOnly->setVisible(m_services && m_services->contacts);
    // activated fires only on a user's choice. The blank first item carries no data, so choosing
    // it leaves the typed number as it is.
    connect(cmbContacts, &QComboBox::activated, this, [this](int index) {
        const QString number = cmbContacts->itemData(index).toString();
        if (!number.isEmpty())
            txtPhoneNumber->setText(number);
    });
    lblSMS3 = makeLabel(this, "lblSMS3",
                        QStringLiteral("Enter a destination phone number including the country code. (sample India "
                                       "destination 919XXXXXXXXX)"),
                        QRect(360, 540, 6135, 495));
    lblSMS3->setWordWrap(true);
    lblSMS6 = makeLabel(this, "lblSMS6", QStringLiteral("Phone Number"), QRect(840, 1800, 1815, 255));
    txtPhoneNumber = makeTextBox(this, "txtPhoneNumber", QRect(840, 2100, 4935, 375));
    lblSMS5 = makeLabel(this, "lblSMS5", QStringLiteral("Message"), QRect(840, 2700, 1455, 375));
    lblSMS4 = makeLabel(this, "lblSMS4", QStringLiteral("140 Characters remaining"), QRect(3180, 2700, 2625, 240));
    txtMsg = new QPlainTextEdit(this);
    txtMsg->setObjectName(QStringLiteral("txtMsg"));
    txtMsg->setGeometry(twipsRect(840, 3000, 4935, 975));
    cmdSentMsg = new QPushButton(QStringLiteral("&Send Now"), this);
    cmdSentMsg->setObjectName(QStringLiteral("cmdSentMsg"));
    cmdSentMsg->setGeometry(twipsRect(4680, 4380, 1150, 375));
    lblSMSStatusMessage = makeLabel(this, "lblSMSStatusMessage", QString(), QRect(1200, 4380, 3015, 1275));
    lblSMSStatusMessage->setWordWrap(true);
    // The animation sits left of the status line, at x 600 against the label's 1200, on the same
    // row as the Send button.
    m_wait = new WaitAnimation("smsWait", QRect(600, 4380, 465, 375), this);
    for (QWidget *widget : std::initializer_list<QWidget *>{lblSMS3, lblSMS4, lblSMS5, lblSMS6, txtPhoneNumber, txtMsg,
                                                            lblSMSStatusMessage})
        setBold(widget, 9.75);
    connect(cmdSentMsg, &QPushButton::clicked, this, &SmsTab::send);
}

void SmsTab::selected()
{
    fillContacts();
}

void SmsTab::fillContacts()
{
    if (!m_services || !m_services->contacts)
        return;
    // The list is rebuilt from the book on every selection, so contacts added meanwhile appear.
    // The blank first entry keeps any contact from being preselected.
    cmbContacts->clear();
    cmbContacts->addItem(QString());
    for (const Contact &contact : m_services->contacts->all())
        cmbContacts->addItem(contact.name + QStringLiteral(" (") + contact.number + QLatin1Char(')'), contact.number);
}

void SmsTab::send()
{
    // One message at a time: the button stays disabled until the send has ended, so a double click cannot
    // charge the account twice.
    if (!m_services || !cmdSentMsg->isEnabled())
        return;
    SmsService &sms = m_services->sms;
    const QString destination = txtPhoneNumber->text();
    const QString message = txtMsg->toPlainText();
    // missingText returns a message only when something is lacking. The check stops the send
    // before the button is disabled, so nothing needs undoing.
    if (const auto missing = SmsService::missingText(destination, message)) {
        AppMessageBox(*missing, window(), true, QStringLiteral("Ok"));
        return;
    }
    cmdSentMsg->setEnabled(false);
    // From here on, every return re-enables the button and stops the animation: an abandoned rate
    // request, a declined cost, an abandoned send and the normal end.
    const auto enable = qScopeGuard([this] {
        cmdSentMsg->setEnabled(true);
        m_wait->setRunning(false);
    });
    m_wait->setRunning(true);
    lblSMSStatusMessage->setText(QStringLiteral("Getting SMS Rate..."));
    const SmsService::Rate rate = sms.rateFor(destination, message);
    // When the rate request is abandoned, the status line keeps "Getting SMS Rate..." and the
    // guard restores the button.
    if (rate.abandoned)
        return;
    lblSMSStatusMessage->setText(rate.status);
    // The animation stops while the user reads the cost question; it starts again only if they
    // agree.
    m_wait->setRunning(false);
    // A rate text of "0.05" gives "This SMS will cost $0.05."
    const QString question = QStringLiteral("This SMS will cost $") + rate.rate + QLatin1Char('.');
    // Any answer other than "Yes" counts as declining: the status is cleared and sms.cancelled()
    // is called before returning.
    if (AppMessageBox(question, window(), false, QStringLiteral("Send"), QStringLiteral("Cancel")) !=
        QLatin1String("Yes")) {
        lblSMSStatusMessage->clear();
        sms.cancelled();
        return;
    }
    m_wait->setRunning(true);
    lblSMSStatusMessage->setText(QStringLiteral("Sending SMS Message..."));
    const SmsService::Sending sending = sms.send();
    if (sending.abandoned)
        return;
    lblSMSStatusMessage->setText(sending.status);
    // The balance is optional; it is shown only when the send result carries one.
    if (sending.balance)
        m_services->showBalance(*sending.balance);
    m_wait->setRunning(false);
}

// Only the six labels are recoloured; the text boxes, the contacts list and the status line are
// left alone.
void SmsTab::setLabelColour(const QColor &colour)
{
    for (QWidget *label : std::initializer_list<QWidget *>{lblSMS1, lblSMS2, lblSMS3, lblSMS4, lblSMS5, lblSMS6})
        paintLabel(label, colour);
}
