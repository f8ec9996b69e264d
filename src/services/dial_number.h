#pragma once

#include <QString>

// A phone number as people write it ("+44 (20) 7946-0000") cleaned to what the dial pad sends: the separators
// go, and so does a leading "+", as the service takes the country code first. Empty, with the reason in error,
// when what is left is not a number of dial characters ("0" to "9", "*", "#") of at most MaxDialNumberLength.
constexpr int MaxDialNumberLength = 32;
QString CleanDialNumber(const QString &written, QString *error = nullptr);
