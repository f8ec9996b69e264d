#pragma once

#include <QString>

// The message for an engine cause: call causes 0 to 29, registration causes 24001 to 24003, and 4001 for a
// failed encryption-server handshake; empty for any other cause.
QString CauseText(int cause);
