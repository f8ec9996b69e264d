#pragma once

#include <QString>
#include <QStringList>

// A tel: or sip: link handed to the program (by the desktop, or by a second start), read as a number to dial.
struct DialLink {
    QString number; // the dial characters, the country code first; empty when the link was refused
    QString error;  // why the link was refused, for the user
};

// Reads "tel:+44 20 7946 0000", "sip:+442079460000@example.com;user=phone" and the like: the number is cleaned
// of the separators people write (spaces, dashes, dots, brackets) and of its leading "+" (the service takes the
// country code first); parameters are dropped. Anything else in the number refuses the link.
DialLink ReadDialLink(const QString &link);

// Whether a command-line argument is a link for ReadDialLink.
bool IsDialLink(const QString &argument);

// The link among a start's arguments (the program's own name first), with the words after it, which belong to
// it ("tel:+44 20 7946 0000" handed over as four words); empty when there is none.
QString DialLinkOfArguments(const QStringList &arguments);
