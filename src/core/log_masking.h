#pragma once

#include <QString>

// Hides the values of the query parameters that carry secrets ("pin", "response", "cnonce", the new password,
// the activation code, a coupon, the session) so that a request URL can be logged.
QString MaskSecretsInUrl(const QString &url);

// Hides the text of the answer nodes that carry secrets (the encryption "key", the "session_id") so that an API
// answer can be logged.
QString MaskSecretsInAnswer(const QString &answer);
