#pragma once

#include <QChar>
#include <QString>

struct CallQuality;

// The texts a call shows and the codes its keys send.

// The caller's display form: the display name without its quotes, or else the address between "<" and "@".
// An identity that fits neither stays as it is.
QString CallerDisplayForm(const QString &identity);

// The user part of the caller's address ("1002" of "\"Rig Caller\" <sip:1002@10.0.0.1>"); empty without one.
QString CallerAddressUser(const QString &identity);

// The call timer's label one second later: "hh:mm:ss", hours growing past two digits when they must.
QString NextDurationText(const QString &duration);

// Whole seconds as a time of day "hh:mm:ss"; the day wraps after 24 hours.
QString TimeOfDayText(qint64 seconds);

// A dial-pad character: "0" to "9", "*" or "#".
bool IsDialCharacter(QChar c);

// The sound file of a dial-pad character: "Tone7.wav", "Tonestar.wav", "Tonepnd.wav"; empty for others.
QString ToneFileFor(QChar c);

// The engine's tone code of a key text: "*" 10, "#" 11, otherwise its numeric value, 0 when it has none.
int DtmfCode(const QString &text);

// The engine's rating of a call in words and figure: "Good 4.3" from 4, "Fair 3.2" from 3, "Poor 2.5" below.
QString QualityRatingText(const CallQuality &quality);
