#pragma once

#include "main_tab.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The SMS tab (fraTab(2)): destination, message and the send button.
class SmsTab final : public MainTab {
    Q_OBJECT

public:
    explicit SmsTab(QWidget *parent);

    void setLabelColour(const QColor &colour) override;

private:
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
