#pragma once

#include <QString>

// Percent-encodes a query value: letters and digits stay, every other byte of its UTF-8 form becomes
// "%" and two upper-case hexadecimal digits (a space is %20, a full stop %2E).
QString UrlEncodeText(const QString &text);
