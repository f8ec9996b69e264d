// The cost of signing: one signed "BALANCE" request against the local provider beside a plain HTTPS GET of
// the same URL done the same way, and the whole handshake plus provisioning.
#include "support/api_fixture.h"
#include "support/local_provider.h"
#include "support/test_home.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Takes the samples by value so sorting leaves the caller's vector as it was, and picks index
// size/2. For an even count that is the upper of the two middle values: with 200 samples it
// returns index 100, the 101st smallest. It expects at least one sample.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall-clock time of one run of work, read as nanoseconds and divided by 1e6, so short requests
// keep their fraction: 1,250,000 ns gives 1.25 ms.
double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    TestHome home;
    QCoreApplication app(argc, argv);
    // The first argument is the number of timed balance requests; without one, 200 are made.
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    LocalProvider provider(1);
    const QString balanceUrl = provider.url(0, QStringLiteral("/norvel/balance"));
    std::vector<double> handshake, signedMs, plainMs;

    // Each of the ten samples uses a new fixture, so every handshake opens fresh connections and
    // provisions from nothing.
    for (int i = 0; i < 10; ++i) {
        ApiFixture f;
        f.state.DebugSetting = QStringLiteral("0");
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        f.state.ProvisionUrls = {provider.url(0, QStringLiteral("/norvel/provision?"))};
        handshake.push_back(millisecondsOf([&f] {
            // Session opening and provisioning are timed together. If either fails, qFatal ends
            // the benchmark rather than recording a partial time.
            if (!f.session.OpenApiSession() || !f.provisioning.provisionAPIZCall())
                qFatal("the handshake failed");
        }));
    }

    // One session, opened once outside the timing, serves every sample, so neither the signed nor
    // the plain series includes a handshake.
    ApiFixture f;
    f.state.DebugSetting = QStringLiteral("0");
    f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
    if (!f.session.OpenApiSession())
        qFatal("the session did not open");
    for (int i = 0; i < runs; ++i) {
        signedMs.push_back(millisecondsOf([&f, &balanceUrl] {
            // The HA2 is set inside the timed work, so its cost is part of every signed sample.
            f.signedApi.SetRequestHa2(balanceUrl, QStringLiteral("/norvel/balance"));
            // A reply counts as a balance only if it contains "<value>".
            if (!f.signedApi.SignedApiCall(balanceUrl, QStringLiteral("BALANCE")).contains(QStringLiteral("<value>")))
                qFatal("the balance request failed");
        }));
        // Each plain request follows its signed one on the same fixture, so the two series take
        // turns and meet the same load.
        plainMs.push_back(
            millisecondsOf([&f, &balanceUrl] { f.requester.ApiRequest(balanceUrl, QStringLiteral("PLAIN")); }));
    }
    QTextStream out(stdout);
    out.setRealNumberPrecision(3);
    out << "web API over HTTPS against the local provider, median of " << runs << " runs each\n";
    out << "  signed BALANCE:     " << median(signedMs) << " ms\n";
    out << "  plain GET:          " << median(plainMs) << " ms\n";
    // This is a ratio of the two medians, not the median of per-run ratios.
    out << "  ratio:              " << median(signedMs) / median(plainMs) << " (aim: below 1.3)\n";
    out << "  handshake + provisioning: " << median(handshake) << " ms (median of 10, new connections)\n";
    return 0;
}
