#pragma once

#include <QString>

// The digest of the API's signing scheme: MD5 over the text's bytes as 32 lower-case hexadecimal digits.
// legacyFinalBlock selects the final-block rule of older clients (deployment setting "DIGEST_VARIANT").
QString ApiDigest(const QString &text, bool legacyFinalBlock = false);

// Upper-case hexadecimal digits, "0" in front up to 8 digits: 1 gives 00000001, 5000 gives 00001388.
QString FormatHex8(qint32 value);

// A whole number from low to high inclusive, from the process's seeded generator.
int RandomInRange(int low, int high);
