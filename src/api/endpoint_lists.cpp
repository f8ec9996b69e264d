/*
 * Maps list names to the URL lists held in ProcessState, and reorders a list after one of its URLs
 * answers. EndpointList finds a name in a table of member pointers, so the pointer it returns
 * points into the given state and is valid only as long as that state lives. ArrangeUrlList uses
 * it to rotate that list in place, leaving unknown names and empty lists unchanged.
 */
#include "endpoint_lists.h"

#include "core/activity_log.h"
#include "core/process_state.h"

QStringList *EndpointList(ProcessState &state, const QString &listName)
{
    const struct {
        const char *name;
        QStringList ProcessState::*list;
    } lists[] = {
        {"PROVISION", &ProcessState::ProvisionUrls},
        {"AUTH", &ProcessState::AuthUrls},
        {"ENCRYPTION", &ProcessState::EncryptionServers},
        {"GETRATES", &ProcessState::DestinationRateUrls},
        {"CDR", &ProcessState::CallHistoryUrls},
        {"LASTCALL", &ProcessState::LastCallUrls},
        {"RECHARGE", &ProcessState::FundingUrls},
        {"REGISTERUSER", &ProcessState::RegisterUserUrls},
        {"GETLANGUAGES", &ProcessState::GetLanguagesUrls},
        {"GETCOUNTRIES", &ProcessState::GetCountriesUrls},
        {"AGENTLISTING", &ProcessState::AgentListingUrls},
        {"SMSSEND", &ProcessState::SmsSendUrls},
        {"SMSRATE", &ProcessState::SmsRateUrls},
        {"CIDGET", &ProcessState::CidGetUrls},
        {"CIDREGISTER", &ProcessState::CidRegisterUrls},
        {"CIDACTIVATE", &ProcessState::CidActivateUrls},
        {"CIDDEACTIVATE", &ProcessState::CidDeactivateUrls},
    };
    // Names are compared case-sensitively, so "auth" finds nothing and the caller gets null.
    for (const auto &entry : lists) {
        if (listName == QLatin1String(entry.name))
            return &(state.*entry.list);
    }
    return nullptr;
}

void ArrangeUrlList(ProcessState &state, const ActivityLog &log, const QString &listName, const QString &url)
{
    QStringList *list = EndpointList(state, listName);
    if (!list)
        return;
    if (list->isEmpty()) {
        log.LogDebug(QStringLiteral("Error Arranging Arrays-----") + listName + QStringLiteral("------") +
                     QStringLiteral("the list is empty"));
        return;
    }
    const qsizetype n = list->size();
    // With duplicates the last copy is used. For example, [a,b,a] with a gives k 2 and then
    // [a,a,b]. A URL that is not found gives k 0, so [a,b,c] with x becomes [x,b,c].
    const qsizetype found = list->lastIndexOf(url);
    const qsizetype k = found < 0 ? 0 : found;
    // The result always has n entries. For example, [a,b,c,d] with c gives k 2: first c, then d
    // from the first loop, then a and b from the second.
    QStringList arranged{url};
    arranged.reserve(n);
    for (qsizetype i = k + 1; i < n; ++i)
        arranged << list->at(i);
    for (qsizetype i = 0; i < k; ++i)
        arranged << list->at(i);
    *list = arranged;
}
