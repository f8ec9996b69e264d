/*
 * Maps an engine cause to a fixed message in one switch. Most call causes add a constant name
 * after a comma, which callers cut off with section(',', 0, 0) to show only the leading part.
 * Cause 1 has no comma, so its whole text is that first section, and disconnected shows
 * "Disconnected" for it instead. The registration and handshake causes carry their text alone.
 */
#include "cause_text.h"

QString CauseText(int cause)
{
    switch (cause) {
    case 0:
        return QStringLiteral("No response from server (4033)");
    case 1:
        return QStringLiteral("CAUSE_NORMAL");
    case 7:
        return QStringLiteral("Unable to contact server (4034),CAUSE_BAD_ADDRESS");
    case 8:
        return QStringLiteral("Unable to contact server (4035),CAUSE_BUSY");
    case 9:
        return QStringLiteral("Unable to contact server (4036),CAUSE_RESOURCE_LIMIT");
    case 10:
        return QStringLiteral("Unable to contact server (4037),CAUSE_NETWORK_ERROR");
    case 12:
        return QStringLiteral("Unable to contact server (4038),CAUSE_NO_RESPONSE");
    case 20:
        return QStringLiteral("No response from server (4004),CAUSE_NO_RESPONSE_TRP");
    case 26:
        return QStringLiteral("Unable to contact server (4039),CAUSE_UNKNOWN_STATUS_CODE");
    case 28:
        return QStringLiteral("Unable to contact server (4040),CAUSE_TRANSACTION_DOES_NOT_EXIST");
    case 29:
        return QStringLiteral("Unable to contact server (4041),CAUSE_CANCEL");
    case 4001:
        return QStringLiteral("No response from server (4001)");
    case 24001:
        return QStringLiteral("Unable to contact server (4032)");
    case 24002:
        return QStringLiteral("Invalid username or password (4003)");
    case 24003:
        return QStringLiteral("No response from server (4002)");
    // Any unlisted cause returns an empty string, which disconnected treats as nothing to show.
    default:
        return {};
    }
}
