/*
 * Drives the contacts tab in a window of its own through adding, refusing, searching, editing,
 * dialling and deleting contacts, importing and exporting vCard files, and reporting a damaged
 * book. ContactsFixture gives the tab a book file of its own and records each number the tab
 * dials. It swaps the file choosers for lambdas that return importPath and exportPath, so import
 * and export run without dialogs. Rows are read back as name|number, which shows numbers kept as
 * digits only.
 */
#include "services/contact_book.h"
#include "services/vcard.h"
#include "shell/contact_window.h"
#include "shell/contacts_tab.h"
#include "support/clipped_labels.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// The tab in a window of its own, on a book in a folder of its own; the numbers it dials are kept.
struct ContactsFixture {
    QTemporaryDir dir;
    // Members are built in declaration order: the book needs dir, and the tab below needs book,
    // dialled and window.
    ContactBook book{dir.filePath(QStringLiteral("contacts.db"))};
    QStringList dialled;
    QWidget window;
    ContactsTab *tab = new ContactsTab(
        book, [this](const QString &number) { dialled << number; }, &window);
    QString importPath;
    QString exportPath = dir.filePath(QStringLiteral("out.vcf"));

    ContactsFixture()
    {
        // The lambdas read importPath and exportPath when clicked, so writeImport can change the
        // file afterwards.
        tab->setFileChoosers([this] { return importPath; }, [this] { return exportPath; });
        showTabAlone(window, *tab);
        // Loads the book into the list; called again after the book is changed behind the tab.
        tab->selected();
    }
    QStringList rows() const
    {
        QStringList shown;
        for (int i = 0; i < tab->lstContacts->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = tab->lstContacts->topLevelItem(i);
            // Columns 0 and 1 as name|number, for example Ana Souza|5511912345678.
            shown << item->text(0) + QLatin1Char('|') + item->text(1);
        }
        return shown;
    }
    // Types into the add or edit window and saves; the window stays open when the book refused the contact.
    void fillAndSave(const QString &name, const QString &number)
    {
        QWidget *form = nullptr;
        // Waits for the add or edit window; the double parentheses make the assignment the
        // condition. A failed wait returns from fillAndSave only.
        QTRY_VERIFY((form = findWindow(QStringLiteral("frmContact"))));
        form->findChild<QLineEdit *>(QStringLiteral("txtContactName"))->setText(name);
        form->findChild<QLineEdit *>(QStringLiteral("txtContactNumber"))->setText(number);
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("cmdContactSave")), Qt::LeftButton);
    }
    void writeImport(const QByteArray &text)
    {
        importPath = dir.filePath(QStringLiteral("in.vcf"));
        QFile file(importPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
};

} // namespace

class TestContactsTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addSearchEditDeleteAndDial()
    {
        ContactsFixture f;
        QVERIFY(f.tab->lblContactsEmpty->isVisible());
        QVERIFY(!f.tab->cmdContactEdit->isEnabled() && !f.tab->cmdContactExport->isEnabled());
        QTest::mouseClick(f.tab->cmdContactAdd, Qt::LeftButton);
        f.fillAndSave(QStringLiteral("Ana Souza"), QStringLiteral("+55 11 91234-5678"));
        QTRY_VERIFY(!findWindow(QStringLiteral("frmContact")));
        // Only digits are kept: +55 11 91234-5678 becomes 5511912345678.
        QCOMPARE(f.rows(), QStringList{QStringLiteral("Ana Souza|5511912345678")});
        QVERIFY(!f.tab->lblContactsEmpty->isVisible());
        {
            // A refused contact keeps the window and what was typed.
            MessageBoxWatch refused;
            QTest::mouseClick(f.tab->cmdContactAdd, Qt::LeftButton);
            f.fillAndSave(QStringLiteral("Shop"), QStringLiteral("call me"));
            QTRY_COMPARE(refused.shown, QStringList{QStringLiteral("\"call me\" is not a phone number.")});
            QWidget *form = findWindow(QStringLiteral("frmContact"));
            QVERIFY(form);
            QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("txtContactName"))->text(), QStringLiteral("Shop"));
            // Filling the refused window again saves Bob.
            f.fillAndSave(QStringLiteral("Bob"), QStringLiteral("1 555 0100"));
        }
        QTest::mouseClick(f.tab->cmdContactAdd, Qt::LeftButton);
        f.fillAndSave(QStringLiteral("carl"), QStringLiteral("4420"));
        QTRY_COMPARE(f.rows().size(), 3);
        QCOMPARE(f.rows(), QStringList({QStringLiteral("Ana Souza|5511912345678"), QStringLiteral("Bob|15550100"),
                                        QStringLiteral("carl|4420")}));
        // The search filters as one types: letters in any case, or digits with separators.
        for (const auto &[typed, found] : {std::pair{QStringLiteral("BO"), QStringList{QStringLiteral("Bob|15550100")}},
                                           {QStringLiteral("555-0"), {QStringLiteral("Bob|15550100")}},
                                           {QStringLiteral("44 20"), {QStringLiteral("carl|4420")}},
                                           {QStringLiteral("zz"), {}}}) {
            f.tab->txtContactSearch->clear();
            // keyClicks types one key at a time, so the list is filtered on each key.
            QTest::keyClicks(f.tab->txtContactSearch, typed);
            QCOMPARE(f.rows(), found);
        }
        // Enter dials the contact found.
        f.tab->txtContactSearch->setText(QStringLiteral("carl"));
        QTest::keyClick(f.tab->txtContactSearch, Qt::Key_Return);
        // Enter dials the one contact left by the filter: carl, 4420.
        QCOMPARE(f.dialled, QStringList{QStringLiteral("4420")});
        // Cleared so that every row is back and row 1 is Bob for the edit.
        f.tab->txtContactSearch->clear();
        // Edit keeps the contact, with what changed.
        f.tab->lstContacts->setCurrentItem(f.tab->lstContacts->topLevelItem(1));
        QTest::mouseClick(f.tab->cmdContactEdit, Qt::LeftButton);
        f.fillAndSave(QStringLiteral("Bob Tan"), QStringLiteral("1 555 0100"));
        QTRY_COMPARE(f.rows().value(1), QStringLiteral("Bob Tan|15550100"));
        // A double click dials.
        QTreeWidgetItem *bob = f.tab->lstContacts->topLevelItem(1);
        const QRect at = f.tab->lstContacts->visualItemRect(bob);
        QTest::mouseClick(f.tab->lstContacts->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(f.tab->lstContacts->viewport(), Qt::LeftButton, {}, at.center());
        QCOMPARE(f.dialled.last(), QStringLiteral("15550100"));
        // Delete asks first.
        f.tab->lstContacts->setCurrentItem(f.tab->lstContacts->topLevelItem(0));
        {
            // Answers the question with cmdNo, so nothing is deleted.
            MessageBoxWatch no(QStringLiteral("cmdNo"));
            QTest::mouseClick(f.tab->cmdContactDelete, Qt::LeftButton);
            QCOMPARE(no.shown, QStringList{QStringLiteral("Delete Ana Souza (5511912345678) from your contacts?")});
            QCOMPARE(f.rows().size(), 3);
        }
        {
            // With no button named, the question is answered yes, as the deletion shows.
            MessageBoxWatch yes;
            QTest::mouseClick(f.tab->cmdContactDelete, Qt::LeftButton);
            QCOMPARE(f.rows(), QStringList({QStringLiteral("Bob Tan|15550100"), QStringLiteral("carl|4420")}));
        }
    }

    // Import merges by number and says what it did; a file that is not a vCard changes nothing; export writes the
    // book as vCards.
    void importAndExport()
    {
        ContactsFixture f;
        // Added to the book behind the tab, then loaded with selected.
        QVERIFY(f.book.add({0, QStringLiteral("Bob"), QStringLiteral("15550100"), {}}));
        f.tab->selected();
        // Robert's +1 555 0100 is Bob's 15550100, so it is merged and the name Bob kept; Ana Souza
        // and Li Wei are new, giving 2 added and 1 merged.
        f.writeImport("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Souza\r\nTEL;TYPE=cell:+55 11 91234-5678\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Robert\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Li Wei\r\nTEL;VALUE=uri:tel:+86-10-6552-9988\r\nEND:VCARD\r\n");
        {
            MessageBoxWatch told;
            QTest::mouseClick(f.tab->cmdContactImport, Qt::LeftButton);
            QCOMPARE(told.shown,
                     QStringList{QStringLiteral("2 contacts added, 1 merged with a contact of the same number.")});
        }
        QCOMPARE(f.rows(), QStringList({QStringLiteral("Ana Souza|5511912345678"), QStringLiteral("Bob|15550100"),
                                        QStringLiteral("Li Wei|861065529988")}));
        // Comma-separated text rather than vCard, so nothing is imported.
        f.writeImport("name,number\nAna,5511\n");
        {
            MessageBoxWatch told;
            QTest::mouseClick(f.tab->cmdContactImport, Qt::LeftButton);
            QCOMPARE(told.shown,
                     QStringList{QStringLiteral("This file is not a vCard file (.vcf): nothing was imported.")});
        }
        QCOMPARE(f.rows().size(), 3);
        QTest::mouseClick(f.tab->cmdContactExport, Qt::LeftButton);
        QFile written(f.exportPath);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Read back with the same parser: the third contact is Li Wei, whose tel: uri
        // +86-10-6552-9988 was stored as 861065529988.
        const VCardImport back = ReadVCards(written.readAll());
        QCOMPARE(back.contacts.size(), 3);
        QCOMPARE(back.contacts.at(2).number, QStringLiteral("861065529988"));
    }

    // A damaged book is told once, when the tab first shows; the new book works.
    void damagedBookIsTold()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("contacts.db"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Bytes that are not an SQLite database, so the book cannot open the file as it
            // stands.
            file.write("garbage, not SQLite");
        }
        ContactBook book(path);
        QWidget window;
        ContactsTab tab(book, {}, &window);
        window.show();
        QStringList told;
        // Answers with cmdYes; any lblMessage reported as clipped is appended to the text, so a
        // clipped message fails the comparison.
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&told](QWidget *box) {
            // The message fits the box whole.
            told << box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text() +
                        clippedLabels(box).filter(QStringLiteral("lblMessage")).join(QString());
        });
        tab.selected();
        QCOMPARE(told, QStringList{QStringLiteral("Your address book was damaged. It was set aside, and a new one was "
                                                  "started.")});
        MessageBoxWatch again;
        // A second selected shows no box, because the damage is reported once.
        tab.selected();
        QVERIFY(again.shown.isEmpty());
        // The new book starts empty.
        QVERIFY(tab.lblContactsEmpty->isVisible());
    }
};

QV_TEST_MAIN(TestContactsTab)
#include "tst_contacts_tab.moc"
