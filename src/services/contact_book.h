#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One entry of the address book. The number is kept cleaned to dial characters.
struct Contact {
    qint64 id = 0;
    QString name;
    QString number;
    QString note;
};

// Whether the contact answers a search as one types it: letters in its name or note, letter case aside, or the
// digits in its number (separators typed with them do not count). An empty search matches every contact.
bool ContactMatches(const Contact &contact, const QString &search);

// The subscriber's address book: a SQLite database in the program's data folder. Every change is one statement on
// one row, so an edit never writes over another contact. A file that is not a readable database is moved aside and
// a new book is started; openingNotice() then says so.
// The database opens at the first use, so that the program's start does not wait for it.
class ContactBook final {
public:
    // report: told where a damaged file went, for the day log.
    explicit ContactBook(QString filePath, std::function<void(const QString &line)> report = {});
    ~ContactBook();
    ContactBook(const ContactBook &) = delete;
    ContactBook &operator=(const ContactBook &) = delete;

    bool isOpen() const
    {
        open();
        return m_open;
    }
    // What the user must be told about the opening (a damaged file kept aside); empty when all went well.
    const QString &openingNotice() const
    {
        open();
        return m_notice;
    }
    const QString &filePath() const { return m_filePath; }
    // Where a damaged file was moved; empty when none was.
    const QString &damagedCopy() const
    {
        open();
        return m_damagedCopy;
    }

    // Every contact, by name (letter case aside), then number.
    QList<Contact> all() const;
    // The contact's name for a number as a call or the history shows it; empty when no contact has it.
    QString nameFor(const QString &number) const;

    // Adds a contact. One whose number is already in the book is merged into that contact, never doubled: the
    // kept contact gains the note it lacked. The contact as stored, or nothing with the reason in error.
    std::optional<Contact> add(const Contact &contact, QString *error = nullptr);
    // Changes the contact with the same id; refused when another contact has the new number.
    bool update(const Contact &contact, QString *error = nullptr);
    bool remove(qint64 id);

    struct Imported {
        int added = 0;
        int merged = 0;
    };
    Imported addAll(const QList<Contact> &contacts);

private:
    // SQLite's codes for a file that is not a database (26) or a damaged one (11) make it Damaged.
    enum class Opening { Ready, Damaged, Failed };
    void open() const;
    bool openFile() const;
    Opening prepareSchema() const;
    void setAsideDamagedFile() const;
    std::optional<Contact> byNumber(const QString &number) const;

    QString m_filePath;
    QString m_connection;
    std::function<void(const QString &)> m_report;
    mutable QString m_notice;
    mutable QString m_damagedCopy;
    mutable bool m_tried = false;
    mutable bool m_open = false;
};
