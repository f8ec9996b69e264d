#pragma once

#include <QtGlobal>

#include <functional>

// The SIP client port of a new login: a draw other than the previous port. A port that another program holds
// would fail the whole registration, so a port is only taken when it can be bound now; after a few busy draws
// the last one is used anyway.
qint32 NewClientPort(qint32 previous, const std::function<qint32()> &draw);
