#pragma once

// The benchmarks' reference: a plain liblinphone core on files in place of sound cards, registered with the
// demo account straight to the rig's registrar, with no encryption server in between.

#include <linphone++/linphone.hh>

#include <QString>

#include <memory>

struct PlainCoreOptions {
    QString folder;
    QString configName; // the core's configuration file in folder
    int sipPort = 0;
    int audioPort = 0; // 0: the core's default
    QString playFile;
    QString recordFile;
};

inline std::shared_ptr<linphone::Core> StartPlainCore(const PlainCoreOptions &options,
                                                      const std::shared_ptr<linphone::CoreListener> &listener)
{
    auto factory = linphone::Factory::get();
    // The engine names its files by appending to these paths.
    factory->setDataDir((options.folder + QLatin1Char('/')).toStdString());
    factory->setConfigDir((options.folder + QLatin1Char('/')).toStdString());
    auto core =
        factory->createCore((options.folder + QLatin1Char('/') + options.configName).toStdString(), "", nullptr);
    core->addListener(listener);
    auto transports = factory->createTransports();
    transports->setUdpPort(options.sipPort);
    transports->setTcpPort(0);
    transports->setTlsPort(0);
    core->setTransports(transports);
    if (options.audioPort)
        core->setAudioPort(options.audioPort);
    core->enableVideoCapture(false);
    core->enableVideoDisplay(false);
    core->setUseFiles(true);
    if (!options.playFile.isEmpty())
        core->setPlayFile(options.playFile.toStdString());
    if (!options.recordFile.isEmpty())
        core->setRecordFile(options.recordFile.toStdString());
    core->start();
    // Without a default route the core believes the network is down and never registers.
    core->setNetworkReachable(true);
    core->addAuthInfo(factory->createAuthInfo("1001", "", "1234", "", "", ""));
    auto params = core->createAccountParams();
    params->setIdentityAddress(factory->createAddress("sip:1001@127.0.0.1:45060"));
    params->setServerAddress(factory->createAddress("sip:127.0.0.1:45060;transport=udp"));
    params->enableRegister(true);
    core->addAccount(core->createAccount(params));
    return core;
}

inline void StopPlainCore(const std::shared_ptr<linphone::Core> &core,
                          const std::shared_ptr<linphone::CoreListener> &listener)
{
    core->clearAccounts();
    core->stop();
    core->removeListener(listener);
}
