#pragma once

#include "api/api_context.h"

#include <QList>
#include <QPair>
#include <QString>

class SignedApi;

// The service's sales agents near the user, as the text the Find Local Agents window shows.
class LocalAgentsService final {
public:
    struct Listing {
        bool abandoned = false; // the program is ending
        QString text;           // empty after a failure (the log says why)
    };

    LocalAgentsService(ApiContext &context, SignedApi &signedApi);

    Listing LoadAgentListing();

    // One agent's lines from its child elements (name, text), each line ending in CR LF, then a blank line,
    // 60 "_" and a blank line; nothing for an agent without children.
    static QString agentText(const QList<QPair<QString, QString>> &children);

private:
    ApiContext &m_context;
    SignedApi &m_signedApi;
};
