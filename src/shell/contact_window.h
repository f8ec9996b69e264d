#pragma once

#include "chrome/borderless_window.h"
#include "services/contact_book.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Adds or edits one contact: name, number and a note. Save hands the contact on; a refusal keeps the window open
// with the reason shown, so nothing typed is lost.
class frmContact final : public BorderlessWindow {
    Q_OBJECT

public:
    // Saves the contact; false with the reason when it was refused.
    using Save = std::function<bool(const Contact &contact, QString &error)>;
    frmContact(const Contact &contact, Save save, QWidget *owner);

    QLabel *lblContactTitle;
    QLabel *lblContactName;
    QLineEdit *txtContactName;
    QLabel *lblContactNumber;
    QLineEdit *txtContactNumber;
    QLabel *lblContactNote;
    QLineEdit *txtContactNote;
    QPushButton *cmdContactSave;
    QPushButton *cmdContactCancel;

private:
    void save();

    Contact m_contact;
    Save m_save;
};
