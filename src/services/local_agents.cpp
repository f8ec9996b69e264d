/*
 * Turns the service's agent listing into display text, one block per agent. LoadAgentListing
 * clears the last error code and walks the agent listing endpoints held in ProcessState through
 * WalkEndpoints. On success it passes each agent element's children to agentText and joins the
 * blocks in the answer's order. ProcessState also supplies the shutdown flag and the country named
 * when no agent came.
 */
#include "local_agents.h"

#include "api/endpoint_lists.h"
#include "api/endpoint_walk.h"
#include "core/activity_log.h"
#include "core/process_state.h"

#include <QHash>

LocalAgentsService::LocalAgentsService(ApiContext &context, SignedApi &signedApi)
    : m_context(context)
    , m_signedApi(signedApi)
{
}

// Fields are read by exact child name, so unknown names are dropped and missing ones read as
// empty. Each line is trimmed and written only when it has non-space text.
QString LocalAgentsService::agentText(const QList<QPair<QString, QString>> &children)
{
    if (children.isEmpty())
        return {};
    // Found by exact name; an empty one is ignored and a later one replaces an earlier one.
    QHash<QString, QString> field;
    for (const auto &[name, text] : children) {
        if (!text.isEmpty())
            field.insert(name, text);
    }
    const auto blank = [](const QString &text) {
        return text.trimmed().isEmpty();
    };
    const QString lineEnd = QStringLiteral("\r\n");
    QString lines;
    const QString first = field.value(QStringLiteral("firstname"));
    const QString last = field.value(QStringLiteral("lastname"));
    if (!blank(first + last)) {
        lines += (first + QLatin1Char(' ') + last.trimmed()).trimmed();
        // The language is written only inside the name line, so an agent with a language but no
        // name shows no language.
        if (const QString language = field.value(QStringLiteral("language")); !blank(language))
            lines += QStringLiteral(" (speaks ") + language + QLatin1Char(')');
        lines += lineEnd;
    }
    if (const QString address = field.value(QStringLiteral("address")); !blank(address))
        lines += address.trimmed() + lineEnd;
    const QString city = field.value(QStringLiteral("city"));
    const QString state = field.value(QStringLiteral("stateprovince"));
    const QString country = field.value(QStringLiteral("country"));
    // For city "Paris", no state and country "France" the line is "Paris, France". A state adds
    // itself and a space before the country.
    if (!blank(city + state + country)) {
        if (!blank(city))
            lines += city.trimmed() + QStringLiteral(", ");
        if (!blank(state))
            lines += state.trimmed() + QLatin1Char(' ');
        if (!blank(country))
            lines += country.trimmed();
        lines += lineEnd;
    }
    const struct {
        const char *name;
        const char *suffix;
    } contacts[] = {{"homephone", " (Home)"}, {"mobilephone", " (Mobile)"}, {"email", ""}};
    for (const auto &contact : contacts) {
        const QString text = field.value(QLatin1String(contact.name));
        if (!blank(text))
            lines += text.trimmed() + QLatin1String(contact.suffix) + lineEnd;
    }
    // The closing blank line, rule and blank line are added even when every field was blank, so
    // such an agent gives only the separator.
    return lines + lineEnd + QString(60, QLatin1Char('_')) + lineEnd + lineEnd;
}

LocalAgentsService::Listing LocalAgentsService::LoadAgentListing()
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    s.LastErrorCode.clear();
    WalkPlan plan;
    plan.apiName = QStringLiteral("AGENTLISTING");
    plan.defaultPath = QStringLiteral("/norvel/agent_listing");
    plan.requiredNode = "//agent_listing";
    plan.failedPrefix = QStringLiteral("Agent Listing API failed. (");
    plan.setCodes(5026);
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.AgentListingUrls, plan);
    Listing listing;
    // Shutdown is checked before the walk's result, so an ending program gets no text and no
    // closing log separator.
    if (s.ShutdownRequested) {
        listing.abandoned = true;
        return listing;
    }
    if (walk.succeeded) {
        const auto agents = XmlAnswer(walk.answer).childElements("//agent");
        // An answer with no agent elements still counts as a success. The text names the country
        // instead of staying empty, and ArrangeUrlList is not called.
        if (agents.isEmpty()) {
            log.LogDebug(QStringLiteral("No agents found"));
            log.LogDebug(ActivityLog::separator());
            listing.text = QStringLiteral("No Agents Found in ") + s.AgentCountry;
        } else {
            ArrangeUrlList(s, log, QStringLiteral("AGENTLISTING"), walk.url);
            for (const auto &agent : agents)
                listing.text += agentText(agent);
        }
    }
    log.LogDebug(ActivityLog::separator());
    return listing;
}
