#pragma once

#include <QString>

// The program's version as major.minor.revision, each in decimal without leading zeros. Defined by the
// version object the program is linked with (the build's version option).
QString AppVersionText();
