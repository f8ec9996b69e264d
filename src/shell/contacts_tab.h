#pragma once

#include "main_tab.h"
#include "services/contact_book.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The Contacts tab (fraTab(1)) when the provider offers the address book: the contacts by name with a search that
// filters as one types, Add, Edit and Delete, vCard import and export; a double click or Enter dials a contact's
// number the way the dial pad does.
class ContactsTab final : public MainTab {
    Q_OBJECT

public:
    using Dial = std::function<void(const QString &number)>;
    ContactsTab(ContactBook &book, Dial dial, QWidget *parent);

    void selected() override;
    // The file dialogs, replaced in the tests.
    void setFileChoosers(std::function<QString()> importFile, std::function<QString()> exportFile);

    QLineEdit *txtContactSearch;
    QTreeWidget *lstContacts;
    QLabel *lblContactsEmpty;
    QPushButton *cmdContactAdd;
    QPushButton *cmdContactEdit;
    QPushButton *cmdContactDelete;
    QPushButton *cmdContactImport;
    QPushButton *cmdContactExport;

private:
    void refresh();
    void editContact(const Contact &contact);
    void deleteSelected();
    void importFile();
    void exportFile();
    void dialSelected();
    const Contact *selectedContact() const;

    ContactBook &m_book;
    Dial m_dial;
    QList<Contact> m_contacts;
    std::function<QString()> m_chooseImport;
    std::function<QString()> m_chooseExport;
    bool m_noticeShown = false;
};
