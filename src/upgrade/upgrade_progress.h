#pragma once

#include <QString>

// The upgrade window's progress text: "512 KB Of 3.25 MB Downloaded". Up to 1048575 bytes the count is in KB
// (rounded, halves to even), from 1048576 on in MB with two decimals; the announced size always in MB.
QString UpgradeProgressText(qint64 received, qint64 announced);
