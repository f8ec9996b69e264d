/*
 * Reads and writes vCard contact files. ReadVCards decodes UTF-8, unfolds lines and splits each
 * one into a name, parameters and a value. It collects the properties between BEGIN:VCARD and END
 * into a Card, which addCard turns into one Contact for each usable phone number. WriteVCards
 * writes each Contact as a 3.0 card with escaped values folded at 75 octets. Reading and writing
 * share the escape rules: a backslash before comma, semicolon and backslash, and \n for a line
 * break.
 */
#include "vcard.h"

#include "dial_number.h"

#include <QStringList>

namespace {

// The lines of the file with folded lines joined again: a line that starts with a space or a tab continues the one
// before it.
QStringList unfoldedLines(const QString &text)
{
    QStringList lines;
    // Splitting on LF and dropping a trailing CR accepts both CRLF and LF files. Only the first
    // character of a continuation is removed, so "ab" followed by " cd" gives "abcd". A
    // continuation that comes before any line is kept as a line of its own.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))))
            lines.last() += line.mid(1);
        else
            lines << line;
    }
    return lines;
}

QString unescaped(const QString &value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // Every escaped character stands for itself except n or N, which is a line break. Example:
        // "a\,b" gives "a,b". A lone backslash at the very end is kept as it is.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            text += (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
        } else {
            text += c;
        }
    }
    return text;
}

QString escaped(const QString &value)
{
    QString text;
    // Carriage returns are dropped and line feeds are written as \n, so a note never breaks its
    // content line.
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            text += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            text += QStringLiteral("\\n");
        else if (c != QLatin1Char('\r'))
            text += c;
    }
    return text;
}

// A content line split into its property name (without a group), its parameters and its value. The value starts
// after the first colon outside quotes.
struct ContentLine {
    QString name;
    QStringList parameters;
    QString value;
};

// Double quotes switch a quoted state on and off, so a colon inside a quoted parameter does not
// end the head. The name is upper-cased and loses any group before its last dot, so "item1.tel"
// gives "TEL". A line without such a colon gives nullopt, and the reader skips it.
std::optional<ContentLine> splitLine(const QString &line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(':') && !quoted) {
            QStringList head = line.left(i).split(QLatin1Char(';'));
            ContentLine content;
            content.name = head.takeFirst().section(QLatin1Char('.'), -1).toUpper();
            content.parameters = head;
            content.value = line.mid(i + 1);
            return content;
        }
    }
    return std::nullopt;
}

// The telephone types named by the parameters: "TYPE=cell,voice", "type=\"work\"", or a bare "CELL" (2.1).
QString telephoneType(const QStringList &parameters)
{
    QStringList types;
    for (const QString &parameter : parameters) {
        QString value = parameter;
        // A parameter with "=" counts only when its name is TYPE; a bare parameter is itself the
        // type. Example: "TYPE=CELL,VOICE" and "PREF" give "cell".
        if (parameter.contains(QLatin1Char('='))) {
            if (parameter.section(QLatin1Char('='), 0, 0).compare(QLatin1String("TYPE"), Qt::CaseInsensitive) != 0)
                continue;
            value = parameter.section(QLatin1Char('='), 1);
        }
        value.remove(QLatin1Char('"'));
        for (const QString &type : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString word = type.trimmed().toLower();
            // "voice" and "pref" say nothing a user tells numbers apart by.
            if (word != QLatin1String("voice") && word != QLatin1String("pref") && !types.contains(word))
                types << word;
        }
    }
    return types.join(QLatin1Char(' '));
}

struct Card {
    QString formattedName;
    QString structuredName;
    QString note;
    QList<std::pair<QString, QString>> telephones; // number as written, type
};

// FN is used unless it is blank; then the spoken N name is used. A number that cleans to nothing
// counts as skipped. The type goes into the note only when the card has more than one telephone,
// followed by the card's note, as in "cell; met at work". A contact without a name takes its
// number as its name.
void addCard(const Card &card, VCardImport &read)
{
    const QString name = card.formattedName.trimmed().isEmpty() ? card.structuredName : card.formattedName;
    for (const auto &[written, type] : card.telephones) {
        const QString number = CleanDialNumber(written);
        if (number.isEmpty()) {
            ++read.skippedNumbers;
            continue;
        }
        // Several numbers of one person: the type tells them apart.
        QStringList note;
        if (card.telephones.size() > 1 && !type.isEmpty())
            note << type;
        if (!card.note.trimmed().isEmpty())
            note << card.note.trimmed();
        read.contacts << Contact{0, name.simplified().isEmpty() ? number : name.simplified(), number,
                                 note.join(QStringLiteral("; "))};
    }
}

// "Family;Given;Additional;Prefix;Suffix" as one would say it.
QString spokenName(const QString &value)
{
    QStringList parts;
    QString part;
    // Splits only on unescaped semicolons and keeps escape pairs whole until each part is
    // unescaped, so "O\;Brien" stays one part. The parts are padded or cut to five, then ordered
    // prefix, given, additional, family, suffix. Example: "Doe;John;;Dr.;" gives "Dr. John Doe".
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size()) {
            part += value.at(i);
            part += value.at(++i);
        } else if (value.at(i) == QLatin1Char(';')) {
            parts << unescaped(part);
            part.clear();
        } else {
            part += value.at(i);
        }
    }
    parts << unescaped(part);
    parts.resize(5);
    return QStringList{parts[3], parts[1], parts[2], parts[0], parts[4]}.join(QLatin1Char(' ')).simplified();
}

// Folds a content line at 75 octets, never inside a character.
QByteArray folded(const QString &line)
{
    // Counts UTF-8 bytes, not characters. The first line holds 75 bytes and each continuation 74,
    // after its leading space. When a cut would land on a continuation byte (10xxxxxx), it moves
    // back to the start of that character.
    const QByteArray bytes = line.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    qsizetype room = 75;
    while (bytes.size() - start > room) {
        qsizetype end = start + room;
        while (end > start && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        out += bytes.mid(start, end - start) + "\r\n ";
        start = end;
        room = 74;
    }
    return out + bytes.mid(start) + "\r\n";
}

} // namespace

VCardImport ReadVCards(const QByteArray &file)
{
    VCardImport read;
    // The size is checked in bytes, before any decoding.
    if (file.size() > MaxVCardFileSize) {
        read.error =
            QStringLiteral("This file is too large for an address book (more than 5 MB): nothing was imported.");
        return read;
    }
    QString text = QString::fromUtf8(file);
    // A leading byte-order mark would otherwise stick to the first property name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    int cards = 0;
    std::optional<Card> card;
    for (const QString &line : unfoldedLines(text)) {
        const auto content = splitLine(line);
        if (!content)
            continue;
        // A BEGIN inside an open card starts a fresh one, and the unfinished card's data is
        // dropped.
        if (content->name == QLatin1String("BEGIN") &&
            content->value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            card = Card();
            continue;
        }
        // Lines outside a card are ignored.
        if (!card)
            continue;
        // Any END closes the card, whatever its value. A card still open when the file ends is
        // neither added nor counted.
        if (content->name == QLatin1String("END")) {
            addCard(*card, read);
            ++cards;
            card.reset();
        } else if (content->name == QLatin1String("FN")) {
            card->formattedName = unescaped(content->value);
        } else if (content->name == QLatin1String("N")) {
            card->structuredName = spokenName(content->value);
        } else if (content->name == QLatin1String("NOTE")) {
            card->note = unescaped(content->value);
        } else if (content->name == QLatin1String("TEL")) {
            QString number = content->value.trimmed();
            // 4.0 writes the number as a URI: "tel:+1-555-0100;ext=5".
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4).section(QLatin1Char(';'), 0, 0);
            card->telephones.append({number, telephoneType(content->parameters)});
        }
    }
    // cards counts closed cards, including those without usable numbers. So a file of cards
    // without phones gives no contacts and no error.
    if (cards == 0)
        read.error = QStringLiteral("This file is not a vCard file (.vcf): nothing was imported.");
    return read;
}

QByteArray WriteVCards(const QList<Contact> &contacts)
{
    QByteArray out;
    for (const Contact &contact : contacts) {
        // The name goes both into FN and, as the family name, into N. The number is written
        // without escaping.
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        out += folded(QStringLiteral("FN:") + escaped(contact.name));
        out += folded(QStringLiteral("N:;") + escaped(contact.name) + QStringLiteral(";;;"));
        out += folded(QStringLiteral("TEL;TYPE=VOICE:") + contact.number);
        if (!contact.note.isEmpty())
            out += folded(QStringLiteral("NOTE:") + escaped(contact.note));
        out += "END:VCARD\r\n";
    }
    return out;
}
