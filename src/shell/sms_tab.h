#pragma once

#include "main_tab.h"

struct AccountServices;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class WaitAnimation;

// The SMS tab (fraTab(2)): destination, message and the send button.
class SmsTab final : public MainTab {
    Q_OBJECT

public:
    // Without services the tab shows its controls and sends nothing.
    SmsTab(AccountServices *services, QWidget *parent);

    void setLabelColour(const QColor &colour) override;
    // With the address book, the contacts list comes up to date.
    void selected() override;

private:
    void send();
    void fillContacts();

    AccountServices *m_services;
    // Turns while a request runs, beside the status line where the user looks.
    WaitAnimation *m_wait;
    QLabel *lblSMS1;
    QLabel *lblSMS2;
    QLabel *lblSMS3;
    QLabel *lblSMS4;
    QLabel *lblSMS5;
    QLabel *lblSMS6;
    QComboBox *cmbContacts;
    QLineEdit *txtPhoneNumber;
    QPlainTextEdit *txtMsg;
    QPushButton *cmdSentMsg;
    QLabel *lblSMSStatusMessage;
};
