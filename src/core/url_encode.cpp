/*
 * Percent-encodes the text byte by byte over its UTF-8 form, so "é" (bytes C3 A9) becomes
 * "%C3%A9".
 */
#include "url_encode.h"

QString UrlEncodeText(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString encoded;
    const QByteArray bytes = text.toUtf8();
    // Reserves the worst case, three characters for each byte.
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Only ASCII letters and digits stay, so "-" and "_" are encoded too.
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            encoded += QLatin1Char(c);
        } else {
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(hex[byte >> 4]);
            encoded += QLatin1Char(hex[byte & 0x0F]);
        }
    }
    return encoded;
}
