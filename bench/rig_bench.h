#pragma once

#include "support/app_on_rig.h"
#include "support/local_provider.h"
#include "support/private_sound_server.h"
#include "support/sip_rig.h"
#include "support/test_home.h"

#include <QApplication>

// The program as it wires itself, on the offscreen platform, with the local provider, the SIP rig and a sound
// server of its own: what the benchmarks that log in and call measure. Debugging is off, as for a user.
struct RigBench {
    TestHome home;
    PrivateSoundServer sound;
    QApplication app;
    LocalProvider provider{1};
    SipRig rig{provider.databasePath()};
    AppOnRig f{provider};

    RigBench(int &argc, char **argv)
        : app(offscreen(argc), argv)
    {
        QApplication::setQuitOnLastWindowClosed(false);
        f.app->store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("0"));
    }

    bool startUp() { return f.app->startUp() == AppLifecycle::Outcome::Running; }

private:
    // Set before the application exists.
    static int &offscreen(int &argc)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
        return argc;
    }
};
