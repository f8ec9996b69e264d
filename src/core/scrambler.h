#pragma once

#include <QString>

// The program's own character scrambler for stored credentials and endpoint lists. Two alphabets of the
// same characters in different orders turn by one place after every character, so equal characters in a
// row scramble differently. Characters outside the alphabets pass unchanged.
class Scrambler final {
public:
    Scrambler(QString alphabetA, QString alphabetB);

    // Both return a text of the same length, or an empty text when the alphabets are unusable.
    QString Scramble(const QString &text, const QString &key) const;
    QString Unscramble(const QString &text, const QString &key) const;

    // True when both alphabets hold the same characters, each once.
    bool isValid() const;

private:
    QString m_a;
    QString m_b;
    bool m_valid = false;
};
