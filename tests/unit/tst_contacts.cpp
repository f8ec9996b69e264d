/*
 * Tests the dial-number cleaner, the vCard reader and writer, and ContactBook, the address book
 * kept in a database file. Numbers are cleaned down to digits, '*' and '#'. The reader turns each
 * cleaned TEL value of a card into one contact and counts those it cannot use. The book tests add,
 * edit, merge and delete contacts, and open one file from two books. They also check what happens
 * when the file is damaged, is a folder, or is locked by another process, which LockHolder
 * provides through the sqlite3 shell.
 */
#include "services/contact_book.h"
#include "services/dial_number.h"
#include "services/vcard.h"
#include "support/test_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <thread>

namespace {

// A contact as one line: "name|number|note".
QStringList lines(const QList<Contact> &contacts)
{
    // Joining the three fields lets a test compare whole contacts as text, leaving the id out.
    QStringList out;
    for (const Contact &contact : contacts)
        out << contact.name + QLatin1Char('|') + contact.number + QLatin1Char('|') + contact.note;
    return out;
}

// An empty array comes back when the file cannot be opened, so a missing copy fails the comparison
// instead of stopping the test.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another process (the sqlite3 shell, as another start of the program would) holding the book's write lock for
// the given time, from a thread of its own: a change in this thread waits without an event loop.
class LockHolder {
public:
    LockHolder(const QString &path, int holdMs)
        : m_holder([this, path, holdMs] {
            QProcess shell;
            shell.start(QStringLiteral("sqlite3"), {path});
            // The SELECT's output tells the thread the shell has got past BEGIN EXCLUSIVE.
            shell.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
            // Up to 5 s for that output; if sqlite3 cannot start or prints nothing, the promise
            // gets false and locked() fails the test instead of hanging.
            m_locked.set_value(shell.waitForReadyRead(5000) && shell.readAll().contains("locked"));
            // The lock is held for holdMs from here.
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            // COMMIT releases the lock and closing the write channel ends the shell's input; the
            // shell is killed if it has not quit within 5 s.
            shell.write("COMMIT;\n.quit\n");
            shell.closeWriteChannel();
            if (!shell.waitForFinished(5000))
                shell.kill();
        })
    {
    }
    // Joining waits for the lock to be released and the shell to finish, so once a LockHolder's
    // scope ends the book is free again.
    ~LockHolder() { m_holder.join(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    // Blocks until the thread has reported; a future can be read once only, so call locked() once
    // per holder.
    bool locked() { return m_lockedNow.get(); }

private:
    std::promise<bool> m_locked;
    std::future<bool> m_lockedNow = m_locked.get_future();
    // Declared last: members are built in order, so the promise and its future already exist when
    // the thread starts.
    std::thread m_holder;
};

} // namespace

class TestContacts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Spaces, brackets, dashes, dots and slashes are dropped, a leading '+' is removed, and '*'
    // and '#' stay. Letters, a '+' anywhere but the start, nothing left after cleaning, and 33
    // digits each give an empty result.
    void cleansNumbers_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("number");
        QTest::newRow("international") << QStringLiteral("+44 (20) 7946-0000") << QStringLiteral("442079460000");
        QTest::newRow("dots and slashes") << QStringLiteral("030/1234.5678") << QStringLiteral("03012345678");
        QTest::newRow("stars and hashes") << QStringLiteral("*#21#") << QStringLiteral("*#21#");
        QTest::newRow("letters") << QStringLiteral("1-800-FLOWERS") << QString();
        QTest::newRow("a plus inside") << QStringLiteral("44+20") << QString();
        QTest::newRow("nothing but a plus") << QStringLiteral(" + ") << QString();
        QTest::newRow("too long") << QString(33, QLatin1Char('1')) << QString();
    }
    void cleansNumbers()
    {
        QFETCH(QString, written);
        QFETCH(QString, number);
        QString error;
        QCOMPARE(CleanDialNumber(written, &error), number);
        // An error text comes exactly when the cleaned number is empty.
        QCOMPARE(error.isEmpty(), !number.isEmpty());
    }

    // Cards as phones, mail programs and online address books write them.
    void readsRealWorldCards_data()
    {
        // Each row holds the file, the expected contacts as name|number|note, and how many TEL
        // values were skipped.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("contacts");
        QTest::addColumn<int>("skipped");
        // The TYPE value is lowercased into the note, and of 'work,voice' only 'work' is kept;
        // each number becomes its own contact under the card's name.
        QTest::newRow("3.0, CRLF, two numbers, types in either case")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Souza\r\nN:Souza;Ana;;;\r\nTEL;TYPE=CELL:+55 11 "
                          "91234-5678\r\nTEL;type=work,voice:(011) 3456-7890\r\nEND:VCARD\r\n")
            << QStringList{QStringLiteral("Ana Souza|5511912345678|cell"), QStringLiteral("Ana Souza|01134567890|work")}
            << 0;
        // The tel: prefix, the dashes and the ';ext=2' part are gone from the number, and the
        // UTF-8 name reads as written.
        QTest::newRow("4.0, LF, a tel: URI, quoted types, UTF-8")
            << QByteArray("BEGIN:VCARD\nVERSION:4.0\nFN:J\xc3\xb6rg M\xc3\xbcller\nTEL;VALUE=uri;TYPE=\"cell,voice\":"
                          "tel:+49-170-1234567;ext=2\nEND:VCARD\n")
            << QStringList{QStringLiteral("Jörg Müller|491701234567|")} << 0;
        // A line starting with a space continues the one before it, with that one space removed.
        // So 'Dl' and 'amini' join, and '+27 82' plus ' 555 0101' gives 27825550101; the
        // byte-order mark before BEGIN is skipped.
        QTest::newRow("folded lines and a byte-order mark")
            << QByteArray("\xef\xbb\xbf"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nomvula Dl\r\n amini\r\nTEL:+27 82\r\n  555 0101\r\n"
                          "END:VCARD\r\n")
            << QStringList{QStringLiteral("Nomvula Dlamini|27825550101|")} << 0;
        // Without FN the name is built from N as prefix, given name and family name, and the
        // escaped comma in NOTE is unescaped.
        QTest::newRow("2.1: a name only in N, a bare type, an escaped note")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN:Okafor;Chidi;;Dr.;\nTEL;CELL:0803 555 0101\nNOTE:Lagos "
                          "office\\, 2nd floor\nEND:VCARD\n")
            << QStringList{QStringLiteral("Dr. Chidi Okafor|08035550101|Lagos office, 2nd floor")} << 0;
        // A TEL behind a group prefix is still read; a TEL holding a mail address is skipped and
        // counted.
        QTest::newRow("a grouped number and one that is not a number")
            << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:Shop\nitem1.TEL:+44 20 7946 0000\nitem1.X-ABLabel:main\n"
                          "TEL:sales@example.com\nEND:VCARD\n")
            << QStringList{QStringLiteral("Shop|442079460000|")} << 1;
        // BEGIN and END match in any letter case, and a card with no name takes its cleaned number
        // as its name.
        QTest::newRow("two cards, one without a name")
            << QByteArray("begin:vcard\nversion:3.0\nfn:Li Wei\ntel:+86 10 6552 9988\nend:vcard\nBEGIN:VCARD\n"
                          "VERSION:3.0\nTEL:+1 555 0100\nEND:VCARD\n")
            << QStringList{QStringLiteral("Li Wei|861065529988|"), QStringLiteral("15550100|15550100|")} << 0;
    }
    void readsRealWorldCards()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, contacts);
        QFETCH(int, skipped);
        const VCardImport read = ReadVCards(file);
        QCOMPARE(read.error, QString());
        QCOMPARE(lines(read.contacts), contacts);
        QCOMPARE(read.skippedNumbers, skipped);
    }

    void refusesWhatIsNotAVCard_data()
    {
        QTest::addColumn<QByteArray>("file");
        // No row has a vCard at the start of its data, and the last one exceeds MaxVCardFileSize
        // by one byte.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("Ana: +55 11 91234-5678\n");
        QTest::newRow("a web page") << QByteArray("<html><body>BEGIN:VCARD</body></html>");
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("too large") << QByteArray(MaxVCardFileSize + 1, 'x');
    }
    void refusesWhatIsNotAVCard()
    {
        QFETCH(QByteArray, file);
        const VCardImport read = ReadVCards(file);
        // Refused data gives an error and no contacts at all.
        QVERIFY(!read.error.isEmpty());
        QVERIFY(read.contacts.isEmpty());
    }

    // What is written reads back the same, with no line longer than 75 octets and no character cut by a fold.
    void writtenCardsReadBack()
    {
        // The first note holds ';' and ',' for the writer to escape, and the second note holds a
        // line break. The second name is 40 two-byte characters (80 octets) plus text, well past
        // 75 octets, so it must fold.
        const QList<Contact> contacts{{0, QStringLiteral("Ana Souza"), QStringLiteral("5511912345678"),
                                       QStringLiteral("home; evenings, weekends")},
                                      {0, QString(40, QChar(0x00e9)) + QStringLiteral(" long"),
                                       QStringLiteral("442079460000"), QStringLiteral("two\nlines")}};
        const QByteArray written = WriteVCards(contacts);
        for (const QByteArray &line : written.split('\n'))
            QVERIFY2(line.size() <= 76, line.constData());
        QCOMPARE(lines(ReadVCards(written).contacts), lines(contacts));
    }

    // Add, edit and delete, sorted by name whatever the letter case; a number already in the book is merged.
    void keepsContacts()
    {
        QTemporaryDir dir;
        ContactBook book(dir.filePath(QStringLiteral("contacts.db")));
        // Nothing is opened before the first use.
        QVERIFY(!QFile::exists(book.filePath()));
        QVERIFY(book.isOpen() && book.openingNotice().isEmpty());
        // add returns the stored contact, or nothing on failure; the number is kept cleaned, so
        // '+1 555 0100' becomes 15550100.
        QVERIFY(book.add({0, QStringLiteral("bob"), QStringLiteral("+1 555 0100"), {}}));
        QVERIFY(book.add({0, QStringLiteral("Carl"), QStringLiteral("4420"), {}}));
        // Edge spaces of the name are trimmed, and the returned id is positive.
        const auto ana = book.add({0, QStringLiteral("  Ana  "), QStringLiteral("5511"), QStringLiteral("home")});
        QVERIFY(ana && ana->id > 0);
        // Sorting ignores letter case: Ana, bob, Carl.
        QCOMPARE(lines(book.all()), QStringList({QStringLiteral("Ana|5511|home"), QStringLiteral("bob|15550100|"),
                                                 QStringLiteral("Carl|4420|")}));
        const auto merged =
            book.add({0, QStringLiteral("Robert"), QStringLiteral("1-555-0100"), QStringLiteral("work")});
        QVERIFY(merged);
        QCOMPARE(merged->name, QStringLiteral("bob"));
        QCOMPARE(book.all().size(), 3);
        // nameFor cleans the number before looking it up.
        QCOMPARE(book.nameFor(QStringLiteral("+1 555 0100")), QStringLiteral("bob"));
        QCOMPARE(lines({book.all().at(1)}), QStringList{QStringLiteral("bob|15550100|work")});
        QString error;
        // An update may not take a number another contact holds, and the error names the owner.
        QVERIFY(!book.update({ana->id, QStringLiteral("Ana"), QStringLiteral("4420"), {}}, &error));
        QCOMPARE(error, QStringLiteral("The number 4420 is already Carl's."));
        QVERIFY(!book.add({0, QString(), QStringLiteral("1"), {}}, &error));
        QCOMPARE(error, QStringLiteral("A contact needs a name."));
        QVERIFY(!book.add({0, QStringLiteral("Shop"), QStringLiteral("call me"), {}}, &error));
        QCOMPARE(error, QStringLiteral("\"call me\" is not a phone number."));
        QVERIFY(book.update({ana->id, QStringLiteral("Ana Souza"), QStringLiteral("5512"), {}}, &error));
        QVERIFY(book.remove(ana->id));
        // Removing an id that is already gone returns false.
        QVERIFY(!book.remove(ana->id));
        QCOMPARE(lines(book.all()), QStringList({QStringLiteral("bob|15550100|work"), QStringLiteral("Carl|4420|")}));
        // The file is readable neither by its group nor by others.
        QCOMPARE(QFile::permissions(book.filePath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // Duplicates within one call merge too: the first Dee is added, the second merges into it,
        // and Carl merges with the existing number.
        const ContactBook::Imported imported = book.addAll({{0, QStringLiteral("Dee"), QStringLiteral("77"), {}},
                                                            {0, QStringLiteral("Dee"), QStringLiteral("77"), {}},
                                                            {0, QStringLiteral("Carl"), QStringLiteral("4420"), {}}});
        QCOMPARE(imported.added, 1);
        QCOMPARE(imported.merged, 2);
    }

    // Two windows on one book (or two starts): each change touches its own contact only.
    void editsKeepEachOther()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("contacts.db"));
        ContactBook first(path);
        const auto ana = first.add({0, QStringLiteral("Ana"), QStringLiteral("11"), {}});
        const auto bob = first.add({0, QStringLiteral("Bob"), QStringLiteral("22"), {}});
        // The second book opens after the first has written, and each update below changes only
        // the contact whose id it names.
        ContactBook second(path);
        QVERIFY(first.update({ana->id, QStringLiteral("Ana S"), QStringLiteral("11"), {}}));
        QVERIFY(second.update({bob->id, QStringLiteral("Bob T"), QStringLiteral("22"), {}}));
        QVERIFY(second.add({0, QStringLiteral("Cy"), QStringLiteral("33"), {}}));
        // A third book reading the file sees every change from both.
        QCOMPARE(lines(ContactBook(path).all()),
                 QStringList({QStringLiteral("Ana S|11|"), QStringLiteral("Bob T|22|"), QStringLiteral("Cy|33|")}));
    }

    // A file that is not a database is kept aside untouched, and a new book starts.
    void damagedFileIsSetAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("contacts.db"));
        const QByteArray damaged("this is not a database, but someone's bytes\n");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        QStringList reported;
        // The callback receives each line the book reports while opening.
        ContactBook book(path, [&reported](const QString &line) { reported << line; });
        QVERIFY(book.isOpen());
        // The report names the copy's path, while openingNotice carries the text meant for the
        // user.
        QCOMPARE(reported, QStringList{QStringLiteral("Address book damaged, kept as ") + book.damagedCopy()});
        QCOMPARE(book.openingNotice(),
                 QStringLiteral("Your address book was damaged. It was set aside, and a new one was started."));
        // The copy sits next to the book, named after it with a '.damaged-' suffix.
        QVERIFY(book.damagedCopy().startsWith(path + QStringLiteral(".damaged-")));
        QVERIFY(book.all().isEmpty());
        QVERIFY(book.add({0, QStringLiteral("Ana"), QStringLiteral("11"), {}}));
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("contacts.db.damaged-*")});
        // Exactly one copy exists, and its bytes are the original ones.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileText(dir.filePath(aside.first())), damaged);
    }

    // A book that cannot be read for another reason than damage (here a folder where the file should be) is
    // never set aside: the book says it cannot be opened, and the path stays as it was.
    void unreadableFileIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("contacts.db"));
        // A folder, with something inside, stands where the book file should be.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        QStringList reported;
        ContactBook book(path, [&reported](const QString &line) { reported << line; });
        QVERIFY(!book.isOpen());
        QCOMPARE(book.openingNotice(), QStringLiteral("Your address book cannot be opened."));
        QCOMPARE(reported, QStringList{QStringLiteral("Address book cannot be opened: ") + path});
        QVERIFY(book.damagedCopy().isEmpty());
        // The folder and its content are untouched, and no copy or other file appears beside it.
        QVERIFY(QDir(path + QStringLiteral("/inside")).exists());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("contacts.db")});
    }

    // Another start of the program writing: a change waits for it (up to 3 s) and is made; a book first opened
    // while the other holds it past the wait is not opened, never set aside, and reads whole afterwards.
    void busyBookWaitsAndIsNeverSetAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("contacts.db"));
        ContactBook book(path);
        QVERIFY(book.add({0, QStringLiteral("Ana"), QStringLiteral("11"), {}}));
        {
            // The other process holds the lock for 1000 ms; leaving this block joins its thread,
            // so the lock is gone afterwards.
            LockHolder other(path, 1000);
            QVERIFY(other.locked());
            QElapsedTimer waited;
            waited.start();
            QVERIFY(book.add({0, QStringLiteral("Bob"), QStringLiteral("22"), {}}));
            // A bound of 500 ms, below the 1000 ms hold, shows the add waited for the lock. It
            // leaves room for the time between the lock being reported and the add starting.
            QVERIFY2(waited.elapsed() >= 500, qPrintable(QString::number(waited.elapsed())));
        }
        {
            // A 4500 ms hold outlasts the 3 s wait, so opening gives up without treating the busy
            // file as damaged.
            LockHolder other(path, 4500);
            QVERIFY(other.locked());
            ContactBook opened(path);
            QVERIFY(!opened.isOpen());
            QVERIFY(opened.damagedCopy().isEmpty());
        }
        // No copy or other file was made, and both contacts, added before and during the first
        // lock, read back.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("contacts.db*")}),
                 QStringList{QStringLiteral("contacts.db")});
        QCOMPARE(lines(ContactBook(path).all()), (QStringList{QStringLiteral("Ana|11|"), QStringLiteral("Bob|22|")}));
    }
};

QV_TEST_MAIN(TestContacts)
#include "tst_contacts.moc"
