/*
 * Keeps the subscriber's contacts in a SQLite table on a Qt SQL connection of its own. The first
 * call of any reading or writing method opens it through open(), and the opening is tried only
 * once per instance. Opening runs quick_check and then creates the table. A file that SQLite
 * reports as damaged or not a database is renamed aside, and one more opening is tried. Every
 * stored number passes through CleanDialNumber, and byNumber lookups together with the UNIQUE
 * number column keep one contact per number: add merges, update refuses, and addAll counts which
 * of the two happened.
 */
#include "contact_book.h"

#include "dial_number.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace {

// Both limits are checked after trimming, so surrounding spaces do not count against them.
constexpr int MaxNameLength = 100;
constexpr int MaxNoteLength = 500;

// The column order must match the SELECT lists below: id, name, number, note.
Contact fromRow(const QSqlQuery &query)
{
    return {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
            query.value(3).toString()};
}

// The contact as it may be stored: name and note trimmed and within their lengths, the number cleaned.
std::optional<Contact> checked(const Contact &contact, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<Contact> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Contact clean = contact;
    // simplified also collapses inner runs of whitespace, so "  Ann   Lee " is stored as "Ann
    // Lee".
    clean.name = contact.name.simplified();
    // Never null: SQLite would store a null text as NULL.
    clean.note = contact.note.isEmpty() ? QStringLiteral("") : contact.note.trimmed();
    if (clean.name.isEmpty())
        return fail(QStringLiteral("A contact needs a name."));
    if (clean.name.size() > MaxNameLength || clean.note.size() > MaxNoteLength)
        return fail(QStringLiteral("A name may have up to 100 characters and a note up to 500."));
    QString why;
    // The reason from CleanDialNumber is passed on unchanged through error.
    clean.number = CleanDialNumber(contact.number, &why);
    if (clean.number.isEmpty())
        return fail(why);
    return clean;
}

} // namespace

bool ContactMatches(const Contact &contact, const QString &search)
{
    // A search of " 020 7946 " matches no name here, but it cleans to 0207946, which is found
    // inside a stored 02079460000.
    const QString text = search.simplified();
    if (text.isEmpty())
        return true;
    if (contact.name.contains(text, Qt::CaseInsensitive) || contact.note.contains(text, Qt::CaseInsensitive))
        return true;
    // Letters make CleanDialNumber fail, so a word search never matches a number. A search of
    // separators only also cleans to empty and then matches by name or note alone.
    const QString digits = CleanDialNumber(text);
    return !digits.isEmpty() && contact.number.contains(digits);
}

// The connection name gets a fresh UUID per instance, so two books never share one Qt connection.
ContactBook::ContactBook(QString filePath, std::function<void(const QString &line)> report)
    : m_filePath(std::move(filePath))
    , m_connection(QStringLiteral("contacts-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_report(std::move(report))
{
}

void ContactBook::open() const
{
    // exchange marks the attempt before it is made. A failed opening is therefore never retried
    // for this instance, and later calls return at once.
    if (std::exchange(m_tried, true))
        return;
    Opening opening = openFile() ? prepareSchema() : Opening::Failed;
    if (opening == Opening::Damaged) {
        // There is only one retry. If the file could not be moved, or the new file also fails its
        // check, the book stays closed.
        setAsideDamagedFile();
        opening = openFile() ? prepareSchema() : Opening::Failed;
    }
    m_open = opening == Opening::Ready;
    // A notice set while the file was put aside is kept; this generic notice covers every other
    // failure.
    if (!m_open && m_notice.isEmpty())
        m_notice = QStringLiteral("Your address book cannot be opened.");
    if (!m_report)
        return;
    if (!m_damagedCopy.isEmpty())
        m_report(QStringLiteral("Address book damaged, kept as ") + m_damagedCopy);
    else if (!m_open)
        m_report(QStringLiteral("Address book cannot be opened: ") + m_filePath);
}

ContactBook::~ContactBook()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    // The handle returned by database() is a temporary that is destroyed before the next line, so
    // removeDatabase finds the connection unused.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool ContactBook::openFile() const
{
    // On the retry after a file was put aside, the connection already exists and is reused with
    // the same file path.
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    // The folder is created when missing, so that SQLite can create a new file there on open.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    db.setDatabaseName(m_filePath);
    // Another start of the program may be writing: wait for it rather than fail.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open())
        return false;
    // The book holds the subscriber's numbers: for the subscriber's eyes only.
    QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

ContactBook::Opening ContactBook::prepareSchema() const
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    // A file that is not a database fails here, at the first read. Only a damaged file is set aside, never one
    // that could not be read for another reason (busy, no permission).
    if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
        const QString code = query.lastError().nativeErrorCode();
        return code == QLatin1String("26") || code == QLatin1String("11") ? Opening::Damaged : Opening::Failed;
    }
    // quick_check answers with a single row "ok" for a sound file; any other first row names a
    // problem.
    if (!query.next() || query.value(0).toString() != QLatin1String("ok"))
        return Opening::Damaged;
    // IF NOT EXISTS leaves an existing table as it is. The UNIQUE number column stops two rows
    // from sharing a number even outside the byNumber checks.
    return query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                                     "number TEXT NOT NULL UNIQUE, note TEXT NOT NULL DEFAULT '')"))
               ? Opening::Ready
               : Opening::Failed;
}

void ContactBook::setAsideDamagedFile() const
{
    {
        // Scoped so that this handle is released right after close, before the file is renamed.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    // The suffix is the current local time as yyyyMMdd-hhmmss, so files put aside in different
    // seconds get different names.
    const QString aside = m_filePath + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // When the rename fails, m_damagedCopy and the notice stay empty, and the retry in open()
    // reopens the same file.
    if (QFile::exists(m_filePath) && QFile::rename(m_filePath, aside)) {
        m_damagedCopy = aside;
        m_notice = QStringLiteral("Your address book was damaged. It was set aside, and a new one was started.");
    }
}

QList<Contact> ContactBook::all() const
{
    open();
    QList<Contact> contacts;
    if (!m_open)
        return contacts;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT id, name, number, note FROM contacts")))
        return contacts;
    while (query.next())
        contacts << fromRow(query);
    // Sorted here rather than by SQLite, whose NOCASE folds ASCII letters only.
    std::sort(contacts.begin(), contacts.end(), [](const Contact &a, const Contact &b) {
        // Case-folded names are compared by the locale's collation. Equal names fall back to the
        // number, which is unique, so the order is total and the same on every call.
        const int byName = QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded());
        return byName != 0 ? byName < 0 : a.number < b.number;
    });
    return contacts;
}

std::optional<Contact> ContactBook::byNumber(const QString &number) const
{
    open();
    // The number is compared as stored, so callers pass an already cleaned number; nameFor cleans
    // its input first.
    if (!m_open || number.isEmpty())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT id, name, number, note FROM contacts WHERE number = ?"));
    query.addBindValue(number);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return fromRow(query);
}

QString ContactBook::nameFor(const QString &number) const
{
    // "+44 (20) 7946-0000" is looked up as 442079460000. A number that fails cleaning becomes
    // empty and finds nothing.
    const QString clean = CleanDialNumber(number);
    const auto found = byNumber(clean);
    return found ? found->name : QString();
}

std::optional<Contact> ContactBook::add(const Contact &contact, QString *error)
{
    // Checked before opening, so a bad name or number is reported even when the book cannot be
    // opened.
    auto clean = checked(contact, error);
    if (!clean)
        return std::nullopt;
    open();
    if (!m_open) {
        if (error)
            *error = m_notice;
        return std::nullopt;
    }
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (auto kept = byNumber(clean->number)) {
        // The same number again: one contact, which keeps its name and gains a note it lacked.
        if (kept->note.isEmpty() && !clean->note.isEmpty()) {
            // Only an empty note is filled in. The kept contact's name and an existing note never
            // change, and a failed UPDATE still returns the kept contact as it was.
            query.prepare(QStringLiteral("UPDATE contacts SET note = ? WHERE id = ?"));
            query.addBindValue(clean->note);
            query.addBindValue(kept->id);
            if (query.exec())
                kept->note = clean->note;
        }
        return kept;
    }
    query.prepare(QStringLiteral("INSERT INTO contacts (name, number, note) VALUES (?, ?, ?)"));
    query.addBindValue(clean->name);
    query.addBindValue(clean->number);
    query.addBindValue(clean->note);
    // SQLite's own error text is passed on to the caller.
    if (!query.exec()) {
        if (error)
            *error = QStringLiteral("The contact could not be saved: ") + query.lastError().text();
        return std::nullopt;
    }
    // lastInsertId is the new row's INTEGER PRIMARY KEY, returned so that the caller can later
    // update or remove the contact.
    clean->id = query.lastInsertId().toLongLong();
    return clean;
}

bool ContactBook::update(const Contact &contact, QString *error)
{
    const auto clean = checked(contact, error);
    open();
    if (!clean || !m_open)
        return false;
    // The same number on the same id is the contact itself, so it passes.
    if (const auto other = byNumber(clean->number); other && other->id != clean->id) {
        if (error)
            *error = QStringLiteral("The number ") + clean->number + QStringLiteral(" is already ") + other->name +
                     QStringLiteral("'s.");
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("UPDATE contacts SET name = ?, number = ?, note = ? WHERE id = ?"));
    query.addBindValue(clean->name);
    query.addBindValue(clean->number);
    query.addBindValue(clean->note);
    query.addBindValue(clean->id);
    // Zero rows affected means no contact has that id, for example one removed after it was read.
    if (!query.exec() || query.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("The contact could not be saved: it is no longer in the address book.");
        return false;
    }
    return true;
}

bool ContactBook::remove(qint64 id)
{
    open();
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM contacts WHERE id = ?"));
    query.addBindValue(id);
    // True only when exactly one row was deleted; an unknown id gives false.
    return query.exec() && query.numRowsAffected() == 1;
}

ContactBook::Imported ContactBook::addAll(const QList<Contact> &contacts)
{
    Imported imported;
    open();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // One transaction: a large file is written to disk once, not once per contact.
    const bool transaction = db.transaction();
    for (const Contact &contact : contacts) {
        const QString number = CleanDialNumber(contact.number);
        // Looked up before add, so a contact that lands on an existing number counts as merged
        // even when nothing in it changed. One refused by checked counts in neither.
        const bool known = byNumber(number).has_value();
        if (add(contact)) {
            if (known)
                ++imported.merged;
            else
                ++imported.added;
        }
    }
    // Committed only when a transaction was begun; otherwise each add was already written on its
    // own.
    if (transaction)
        db.commit();
    return imported;
}
