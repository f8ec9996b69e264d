// The API client's reading of answers: any text a server could send, parsed and looked up with the paths the
// program uses, and applied as a provisioning answer.
#include "api/api_context.h"
#include "api/api_request.h"
#include "api/api_session.h"
#include "api/provisioning.h"
#include "api/signed_api.h"
#include "api/xml_answer.h"
#include "core/activity_log.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "no_secrets.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// The paths the API client looks up in its answers. Each one goes through all four lookups on
// every input, whether or not the text contains it.
const char *const paths[] = {
    "//nonce",
    "//session_id",
    "//realm",
    "//stale",
    "//api_code",
    "//api_timestamp",
    "//encryption/server",
    "//encryption/key",
    "//provision/url",
    "//sip/server",
    "//balance",
    "//rate",
    "//country",
    "//cost",
    "//duration",
    "//call",
    "//record",
    "//message",
    "//agent",
    "//cid",
    "//code",
    "//update/download",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_xml_answers";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static ProcessState state;
    static const DeploymentConfig deployment;
    static SettingsStore store(dir.filePath(QStringLiteral("Quorvane.conf")));
    static const ActivityLog log(dir.path(), state.DebugSetting);
    static NoSecrets secrets;
    // The whole API client is built once and kept for the process, so the state that one input's
    // provisioning writes stays visible when later inputs are handled.
    static Configuration configuration(state, store, deployment, secrets, log);
    static ApiRequester requester(state, log, deployment);
    static ApiContext context{state, log, configuration, deployment, requester};
    static ApiSession session(context);
    static SignedApi signedApi(context, session);
    static Provisioning provisioning(context, signedApi);

    // The bytes are decoded as UTF-8, so invalid sequences reach the parser already replaced
    // rather than as raw bytes.
    const XmlAnswer xml(QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    for (const char *path : paths) {
        // The results are thrown away; only a crash or a sanitizer report counts.
        xml.has(path);
        xml.text(path);
        xml.texts(path);
        xml.childTexts(path);
    }
    // Only a well-formed document is applied, which matches WalkEndpoints, where only a
    // well-formed answer with the required node reaches the judge.
    if (xml.isWellFormed())
        provisioning.apply(xml);
    return 0;
}
