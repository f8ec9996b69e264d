#pragma once

#include "contact_book.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What a vCard file held: a contact for each telephone number of each card, the numbers cleaned to dial
// characters. A file without a single card is refused with the reason, and gives no contact.
struct VCardImport {
    QList<Contact> contacts;
    int skippedNumbers = 0; // numbers that are not phone numbers (letters, addresses)
    QString error;
};

// Reads vCard 3.0 and 4.0 (and the 2.1 forms phones still write): folded lines, CRLF or LF, FN or else N, every
// TEL with its type in any letter case, NOTE; UTF-8.
VCardImport ReadVCards(const QByteArray &file);

// The contacts as vCard 3.0, in UTF-8 with CRLF and folded lines.
QByteArray WriteVCards(const QList<Contact> &contacts);

constexpr qint64 MaxVCardFileSize = 5 * 1024 * 1024;
