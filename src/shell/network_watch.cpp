#include "network_watch.h"

#include "telephony/call_control.h"

#include <QNetworkInformation>

NetworkWatch::NetworkWatch(CallControl &calls, QObject *parent)
    : QObject(parent)
    , m_calls(calls)
{
}

void NetworkWatch::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    // Only a machine with no network at all is down: the provider may well be on the local network.
    const auto apply = [this](QNetworkInformation::Reachability reachability) {
        const bool alive = reachability != QNetworkInformation::Reachability::Disconnected;
        const bool back = alive && !m_calls.internetAlive();
        m_calls.setInternetAlive(alive);
        if (back)
            Q_EMIT reconnected();
    };
    apply(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this, apply);
}
