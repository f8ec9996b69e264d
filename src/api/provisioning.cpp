#include "provisioning.h"

#include "endpoint_lists.h"
#include "endpoint_walk.h"
#include "signed_api.h"
#include "xml_answer.h"

#include "core/activity_log.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "core/timeouts.h"

#include <array>
#include <optional>

namespace {

QStringList withoutSipScheme(QStringList entries)
{
    for (QString &entry : entries)
        entry.remove(QLatin1String("sip:"));
    return entries;
}

// A whole number of the answer, or no value when the node is missing or its text is not a 32-bit number.
// An empty text gives the fallback.
std::optional<qint32> number(const XmlAnswer &xml, const char *path, qint32 whenEmpty)
{
    if (!xml.has(path))
        return std::nullopt;
    const QString text = xml.text(path).trimmed();
    if (text.isEmpty())
        return whenEmpty;
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

// Versions as three 16-bit numbers; all zero when a version does not have three parts.
std::optional<std::array<qint16, 3>> versionParts(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::array<qint16, 3>{0, 0, 0};
    std::array<qint16, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[static_cast<std::size_t>(i)] = parts[i].trimmed().toShort(&ok);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

} // namespace

Provisioning::Provisioning(ApiContext &context, SignedApi &signedApi)
    : m_context(context)
    , m_signedApi(signedApi)
{
}

bool Provisioning::provisionAPIZCall()
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    const QString separator = ActivityLog::separator();
    if (s.SessionId.isEmpty())
        return true;

    WalkPlan plan;
    plan.apiName = QStringLiteral("PROVISION");
    plan.defaultPath = QStringLiteral("/norvel/provision");
    plan.requiredNode = "//encryption/server";
    plan.failedPrefix = QStringLiteral("Provision API failed. (");
    plan.setCodes(5011);
    plan.compactXmlWords = true;
    // The answer's list replaces the provisioning list; it is never rotated.
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, s.ProvisionUrls, plan);
    if (walk.succeeded) {
        log.LogDebug(separator);
        apply(XmlAnswer(walk.answer));
        return true;
    }
    log.LogDebug(QStringLiteral("---------------------UNABLE TO RETRIEVE VARIOUS API URLS-------------------"));
    return false;
}

// Applies the answer in the documented order. A missing service list becomes empty; a missing value, or one
// that is not a number, keeps what it was; the provisioning and authentication lists, which are stored and
// have defaults, stay as they were when the answer lacks them. So an answer never fails halfway.
void Provisioning::apply(const XmlAnswer &xml)
{
    ProcessState &s = m_context.state;
    const auto list = [&xml](const char *path, QStringList &target) {
        target = xml.texts(path);
    };
    const auto text = [&xml](const char *path, QString &target) {
        if (xml.has(path))
            target = xml.text(path);
    };
    const auto integer = [&xml](const char *path, qint32 &target, qint32 whenEmpty) {
        if (const auto value = number(xml, path, whenEmpty))
            target = *value;
    };

    s.EncryptionServers = withoutSipScheme(xml.texts("//encryption/server"));
    s.ProvisionedEncryptionServers = s.EncryptionServers;
    // The line test's best server comes first, in the list's own cyclic order.
    const QString preferred = m_context.configuration.store().ReadSetting(PreferredEncryptionServerSetting());
    if (!preferred.isEmpty() && s.EncryptionServers.contains(preferred))
        ArrangeUrlList(s, m_context.log, QStringLiteral("ENCRYPTION"), preferred);
    s.EncryptionKey = xml.text("//encryption/key");
    if (s.EncryptionKey.isEmpty())
        s.EncryptionKey = m_context.deployment.DefaultEncryptionKey;
    if (xml.has("//provision/url")) {
        s.ProvisionUrls = xml.texts("//provision/url");
        for (QString &url : s.ProvisionUrls)
            url += QLatin1Char('?');
    }
    if (xml.has("//auth/url"))
        s.AuthUrls = xml.texts("//auth/url");
    s.SipServers = withoutSipScheme(xml.texts("//sip/server"));
    if (xml.has("//sip/codec")) {
        s.SipCodecs = xml.text("//sip/codec");
        if (s.SipCodecs.isEmpty())
            s.SipCodecs = QStringLiteral("g729 g723");
    }
    text("//provision/refresh", s.ProvisionRefresh);
    integer("//api_timestamp", s.ProvisionTimestamp, 0);
    list("//balance/url", s.BalanceUrls);
    list("//destination_rate/url", s.DestinationRateUrls);
    list("//call_history/url", s.CallHistoryUrls);
    list("//last_call/url", s.LastCallUrls);
    list("//funding/url", s.FundingUrls);
    list("//register_user/url", s.RegisterUserUrls);
    list("//getcountries/url", s.GetCountriesUrls);
    list("//getlanguages/url", s.GetLanguagesUrls);
    list("//agent_listing/url", s.AgentListingUrls);
    list("//sms_send/url", s.SmsSendUrls);
    list("//sms_rate/url", s.SmsRateUrls);
    list("//cid_get/url", s.CidGetUrls);
    list("//cid_register/url", s.CidRegisterUrls);
    list("//cid_activate/url", s.CidActivateUrls);
    list("//cid_deactivate/url", s.CidDeactivateUrls);
    text("//update/latest_version", s.LatestVersion);
    text("//update/minimum_version", s.MinimumVersion);
    // A time-out outside what a request can use keeps the one in force: a negative one would turn the deadline
    // off, a huge one overflow it.
    const auto timeout = [&xml](const char *path, qint32 &target, qint32 whenEmpty) {
        if (const auto value = number(xml, path, whenEmpty); value && IsUsableTimeout(*value))
            target = *value;
    };
    timeout("//http/connect_timeout", s.ConnectTimeout, 2000);
    timeout("//http/receive_timeout", s.ReceiveTimeout, 4000);

    SettingsStore &store = m_context.configuration.store();
    store.WriteSetting(QStringLiteral("CONNECT_TIMEOUT"), QString::number(s.ConnectTimeout));
    store.WriteSetting(QStringLiteral("RECEIVE_TIMEOUT"), QString::number(s.ReceiveTimeout));
    list("//update/download", s.UpgradeUrlList);
    m_context.configuration.WriteScrambledList(QStringLiteral("PROVISIONURLS"), s.ProvisionUrls);
    m_context.configuration.WriteScrambledList(QStringLiteral("AUTHURLS"), s.AuthUrls);
    text("//about/content", s.AboutContent);
    text("//faq/content", s.FaqContent);
    integer("//last_call/delay", s.LastCallDelay, 0);
}

void Provisioning::RefreshProvisionIfDue()
{
    ProcessState &s = m_context.state;
    if (s.LastApiTimestamp == 0 || s.ProvisionTimestamp == 0)
        return;
    bool ok = false;
    const qint16 refresh = s.ProvisionRefresh.trimmed().toShort(&ok);
    if (!ok)
        return;
    if (static_cast<qint64>(s.ProvisionTimestamp) + refresh < s.LastApiTimestamp) {
        provisionAPIZCall();
        s.ProvisionTimestamp = s.LastApiTimestamp;
    }
}

QString ComputeUpgradePolicy(const ProcessState &state)
{
    const auto minimum = versionParts(state.MinimumVersion);
    const auto latest = versionParts(state.LatestVersion);
    const auto current = versionParts(state.AppVersion);
    if (!minimum || !latest || !current)
        return QStringLiteral("ERROR");
    const bool threeParts = state.MinimumVersion.count(QLatin1Char('.')) == 2 &&
                            state.LatestVersion.count(QLatin1Char('.')) == 2 &&
                            state.AppVersion.count(QLatin1Char('.')) == 2;
    if (!threeParts)
        return QStringLiteral("LATEST");
    QString result = QStringLiteral("LATEST");
    if (*latest < *current)
        result = QStringLiteral("ERROR");
    else if (*latest > *current)
        result = QStringLiteral("OPTIONAL");
    if (result == QLatin1String("OPTIONAL") && *current < *minimum)
        result = QStringLiteral("MANDATORY");
    return result;
}
