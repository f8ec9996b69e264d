#pragma once

#include <QString>

// The running system as "kernel type.major.minor.patch", e.g. linux.6.1.0; the program logs it at start.
QString GetOsDescription();
