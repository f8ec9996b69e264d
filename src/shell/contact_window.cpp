/*
 * Builds the add or edit contact dialog, which blocks the rest of the program while it is open.
 * Its fields start from the given contact. Save, or Enter in any field, copies the text into the
 * contact and hands it to the save callback. Only an accepted save, or the lack of a callback,
 * closes the window.
 */
#include "contact_window.h"

#include "chrome/form_helpers.h"
#include "chrome/message_box.h"

#include <QLineEdit>
#include <QPushButton>

frmContact::frmContact(const Contact &contact, Save save, QWidget *owner)
    : BorderlessWindow(QStringLiteral("frmContact"), 5400, 3000, owner, Qt::Dialog)
    , m_contact(contact)
    , m_save(std::move(save))
{
    // A zero id marks a new contact, so the title reads "Add Contact".
    setWindowTitle(contact.id ? QStringLiteral("Edit Contact") : QStringLiteral("Add Contact"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    lblContactTitle = makeLabel(this, "lblContactTitle", windowTitle(), QRect(240, 180, 4920, 330));
    setBold(lblContactTitle, 11);
    lblContactName = makeLabel(this, "lblContactName", QStringLiteral("Name"), QRect(240, 780, 1200, 285));
    txtContactName = makeTextBox(this, "txtContactName", QRect(1500, 720, 3660, 375));
    txtContactName->setMaxLength(100);
    lblContactNumber = makeLabel(this, "lblContactNumber", QStringLiteral("Number"), QRect(240, 1260, 1200, 285));
    txtContactNumber = makeTextBox(this, "txtContactNumber", QRect(1500, 1200, 3660, 375));
    txtContactNumber->setMaxLength(40);
    lblContactNote = makeLabel(this, "lblContactNote", QStringLiteral("Note"), QRect(240, 1740, 1200, 285));
    txtContactNote = makeTextBox(this, "txtContactNote", QRect(1500, 1680, 3660, 375));
    txtContactNote->setMaxLength(500);
    cmdContactSave = makeButton(this, "cmdContactSave", QStringLiteral("&Save"), QRect(2640, 2340, 1200, 405));
    cmdContactCancel = makeButton(this, "cmdContactCancel", QStringLiteral("&Cancel"), QRect(3960, 2340, 1200, 405));
    cmdContactSave->setDefault(true);
    // The lengths are set before the text, so QLineEdit cuts a longer stored value to 100, 40 or
    // 500 characters, and a save keeps the cut text.
    txtContactName->setText(contact.name);
    txtContactNumber->setText(contact.number);
    txtContactNote->setText(contact.note);
    connect(cmdContactSave, &QPushButton::clicked, this, &frmContact::save);
    connect(cmdContactCancel, &QPushButton::clicked, this, &QWidget::close);
    for (QLineEdit *box : {txtContactName, txtContactNumber, txtContactNote})
        connect(box, &QLineEdit::returnPressed, this, &frmContact::save);
    centreOnScreen();
}

void frmContact::save()
{
    // The copy keeps the id and any field the form does not show, so an edit updates that same
    // contact.
    Contact contact = m_contact;
    contact.name = txtContactName->text();
    contact.number = txtContactNumber->text();
    contact.note = txtContactNote->text();
    QString error;
    // Without a callback nothing is saved and the window just closes; a refusal shows the reason
    // and keeps everything typed.
    if (m_save && !m_save(contact, error)) {
        AppMessageBox(error, this, true, QStringLiteral("Ok"));
        return;
    }
    close();
}
