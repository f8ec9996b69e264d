#pragma once

#include <QString>

// Hides the values of the query parameters that carry secrets ("pin", "response", "cnonce") so that a
// request URL can be logged.
QString MaskSecretsInUrl(const QString &url);
