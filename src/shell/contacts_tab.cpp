/*
 * Lists the contact book in a tree, filtered by the search box, and keeps a copy of the book's
 * contacts in m_contacts. Rows map back to contacts through the id stored in each item's IdRole.
 * Searching, adding or editing through frmContact, deleting and importing all end in refresh,
 * which reloads the whole book and tries to keep the same contact selected. Dialling goes through
 * the Dial callback given at construction. Imports and exports use vCard files, and
 * setFileChoosers can replace the file dialogs.
 */
#include "contacts_tab.h"

#include "contact_window.h"

#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "services/vcard.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>

namespace {

// The role under column 0 that holds each row's contact id.
constexpr int IdRole = Qt::UserRole;

} // namespace

ContactsTab::ContactsTab(ContactBook &book, Dial dial, QWidget *parent)
    : MainTab(1, parent)
    , m_book(book)
    , m_dial(std::move(dial))
{
    txtContactSearch = makeTextBox(this, "txtContactSearch", QRect(360, 240, 6165, 375));
    txtContactSearch->setPlaceholderText(QStringLiteral("Search by name or number"));
    txtContactSearch->setClearButtonEnabled(true);
    lstContacts = new QTreeWidget(this);
    lstContacts->setObjectName(QStringLiteral("lstContacts"));
    lstContacts->setGeometry(twipsRect(360, 780, 6165, 3960));
    lstContacts->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Number"), QStringLiteral("Note")});
    lstContacts->setRootIsDecorated(false);
    lstContacts->setUniformRowHeights(true);
    lstContacts->setColumnWidth(0, twips(2400));
    lstContacts->setColumnWidth(1, twips(1900));
    lblContactsEmpty =
        makeLabel(this, "lblContactsEmpty", QStringLiteral("No contacts yet. Add one, or import a vCard file."),
                  QRect(600, 1500, 5685, 285));
    lblContactsEmpty->setAlignment(Qt::AlignCenter);
    cmdContactAdd = makeButton(this, "cmdContactAdd", QStringLiteral("&Add"), QRect(360, 4920, 1140, 405));
    cmdContactEdit = makeButton(this, "cmdContactEdit", QStringLiteral("&Edit"), QRect(1620, 4920, 1140, 405));
    cmdContactDelete = makeButton(this, "cmdContactDelete", QStringLiteral("&Delete"), QRect(2880, 4920, 1140, 405));
    cmdContactImport = makeButton(this, "cmdContactImport", QStringLiteral("&Import..."), QRect(4140, 4920, 1140, 405));
    cmdContactExport = makeButton(this, "cmdContactExport", QStringLiteral("E&xport..."), QRect(5385, 4920, 1140, 405));
    connect(txtContactSearch, &QLineEdit::textChanged, this, &ContactsTab::refresh);
    // Enter in the search box dials the one contact left, or the first of those found.
    connect(txtContactSearch, &QLineEdit::returnPressed, this, [this] {
        // The first row is the first match in the book's order.
        if (lstContacts->topLevelItemCount() > 0) {
            lstContacts->setCurrentItem(lstContacts->topLevelItem(0));
            dialSelected();
        }
    });
    connect(lstContacts, &QTreeWidget::itemActivated, this, &ContactsTab::dialSelected);
    connect(cmdContactAdd, &QPushButton::clicked, this, [this] { editContact({}); });
    connect(cmdContactEdit, &QPushButton::clicked, this, [this] {
        if (const Contact *contact = selectedContact())
            editContact(*contact);
    });
    connect(cmdContactDelete, &QPushButton::clicked, this, &ContactsTab::deleteSelected);
    connect(cmdContactImport, &QPushButton::clicked, this, &ContactsTab::importFile);
    connect(cmdContactExport, &QPushButton::clicked, this, &ContactsTab::exportFile);
    connect(lstContacts, &QTreeWidget::currentItemChanged, this, [this] {
        // The pointer turns into a bool: both buttons are enabled only while a row maps to a
        // contact.
        cmdContactEdit->setEnabled(selectedContact());
        cmdContactDelete->setEnabled(selectedContact());
    });
    refresh();
}

void ContactsTab::setFileChoosers(std::function<QString()> importFile, std::function<QString()> exportFile)
{
    m_chooseImport = std::move(importFile);
    m_chooseExport = std::move(exportFile);
}

void ContactsTab::selected()
{
    // The list is reloaded on each visit, so changes made elsewhere show.
    refresh();
    txtContactSearch->setFocus();
    // A damaged book set aside is told once, when the user first looks at the contacts.
    if (!m_noticeShown && !m_book.openingNotice().isEmpty()) {
        m_noticeShown = true;
        AppMessageBox(m_book.openingNotice(), window(), true, QStringLiteral("Ok"));
    }
}

void ContactsTab::refresh()
{
    // The id is read now because the pointer points into m_contacts, which the next line replaces.
    const qint64 current = selectedContact() ? selectedContact()->id : 0;
    m_contacts = m_book.all();
    lstContacts->clear();
    QTreeWidgetItem *keep = nullptr;
    for (const Contact &contact : std::as_const(m_contacts)) {
        if (!ContactMatches(contact, txtContactSearch->text()))
            continue;
        auto *item = new QTreeWidgetItem(lstContacts, {contact.name, contact.number, contact.note});
        item->setData(0, IdRole, contact.id);
        if (contact.id == current)
            keep = item;
    }
    // When the old contact is gone, the first row is selected; with no rows, topLevelItem(0) is
    // null and nothing is selected.
    lstContacts->setCurrentItem(keep ? keep : lstContacts->topLevelItem(0));
    // The notice depends on the whole book, not the filter, so a search that finds nothing shows
    // an empty list without the notice.
    lblContactsEmpty->setVisible(m_contacts.isEmpty());
    cmdContactEdit->setEnabled(selectedContact());
    cmdContactDelete->setEnabled(selectedContact());
    // Export follows the whole book too, since exportFile writes all contacts whatever the search
    // shows.
    cmdContactExport->setEnabled(!m_contacts.isEmpty());
}

const Contact *ContactsTab::selectedContact() const
{
    const QTreeWidgetItem *item = lstContacts->currentItem();
    if (!item)
        return nullptr;
    // A row whose id is not in m_contacts gives null, which callers take as nothing selected.
    const qint64 id = item->data(0, IdRole).toLongLong();
    for (const Contact &contact : m_contacts) {
        if (contact.id == id)
            return &contact;
    }
    return nullptr;
}

void ContactsTab::editContact(const Contact &contact)
{
    // The form goes on the top window and deletes itself on close. Its callback refreshes the list
    // only when the book accepted the change.
    auto *form = new frmContact(
        contact,
        [this](const Contact &changed, QString &error) {
            // A nonzero id updates the contact; otherwise add counts as saved when it returns a
            // value.
            const bool saved = changed.id ? m_book.update(changed, &error) : m_book.add(changed, &error).has_value();
            if (saved)
                refresh();
            return saved;
        },
        window());
    form->show();
}

void ContactsTab::deleteSelected()
{
    const Contact *contact = selectedContact();
    if (!contact)
        return;
    // The contact is copied so that the name, number and id no longer depend on m_contacts while
    // the question is asked.
    const Contact doomed = *contact;
    // Only the answer "Yes" deletes the contact.
    if (AppMessageBox(QStringLiteral("Delete ") + doomed.name + QStringLiteral(" (") + doomed.number +
                          QStringLiteral(") from your contacts?"),
                      window()) != QLatin1String("Yes"))
        return;
    m_book.remove(doomed.id);
    refresh();
}

void ContactsTab::dialSelected()
{
    if (const Contact *contact = selectedContact(); contact && m_dial)
        m_dial(contact->number);
}

void ContactsTab::importFile()
{
    // A chooser set through setFileChoosers replaces the dialog; an empty path means the user
    // cancelled.
    const QString path = m_chooseImport
                             ? m_chooseImport()
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Import Contacts"), QDir::homePath(),
                                                            QStringLiteral("vCard files (*.vcf *.vcard)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AppMessageBox(QStringLiteral("The file could not be read: ") + file.errorString(), window(), true);
        return;
    }
    // Read no more than a vCard file may hold: a larger one is refused without reading it all.
    const VCardImport read = ReadVCards(file.read(MaxVCardFileSize + 1));
    if (!read.error.isEmpty()) {
        AppMessageBox(read.error, window(), true);
        return;
    }
    const ContactBook::Imported imported = m_book.addAll(read.contacts);
    refresh();
    // For example, 1 added, 2 merged and 3 skipped reads "1 contact added, 2 merged with a contact
    // of the same number, 3 entries without a phone number left out."
    QString summary = QString::number(imported.added) +
                      (imported.added == 1 ? QStringLiteral(" contact added") : QStringLiteral(" contacts added"));
    if (imported.merged > 0)
        summary += QStringLiteral(", ") + QString::number(imported.merged) +
                   QStringLiteral(" merged with a contact of the same number");
    if (read.skippedNumbers > 0)
        summary += QStringLiteral(", ") + QString::number(read.skippedNumbers) +
                   QStringLiteral(" entries without a phone number left out");
    AppMessageBox(summary + QLatin1Char('.'), window(), true, QStringLiteral("Ok"));
}

void ContactsTab::exportFile()
{
    const QString suggested = QDir::homePath() + QStringLiteral("/contacts.vcf");
    const QString path = m_chooseExport
                             ? m_chooseExport()
                             : QFileDialog::getSaveFileName(this, QStringLiteral("Export Contacts"), suggested,
                                                            QStringLiteral("vCard files (*.vcf)"));
    if (path.isEmpty())
        return;
    // QSaveFile replaces the target only on commit, so a failed write leaves any existing file as
    // it was.
    QSaveFile file(path);
    // The checks stop at the first failure, so errorString describes the step that failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteVCards(m_book.all())) < 0 || !file.commit())
        AppMessageBox(QStringLiteral("The contacts could not be saved to ") + path + QStringLiteral(": ") +
                          file.errorString(),
                      window(), true);
}
