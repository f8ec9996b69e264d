#include "support/mapped_libraries.h"
#include "telephony/engine/loaded_engine.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

namespace {

bool inProcess(const char *soname)
{
    void *handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

QString binDir()
{
    return qEnvironmentVariable("QUORVANE_BIN_DIR");
}

} // namespace

// The stand-ins of the media library's video libraries. Each case loads into this one process, so they run
// in order: the stand-ins alone first, then the engine with a stand-in that does not fit.
class TestEngineStandIns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A stand-in takes the place of a library the process does not have; one named like a library the process
    // has already is left alone; unloaded, the stand-in is gone.
    void standInsTakeThePlaceOfAbsentLibrariesOnly()
    {
        QTemporaryDir folder;
        const QString standIn = binDir() + QStringLiteral("/engine-stand-ins/libpcap.so.0.8");
        QVERIFY(QFile::copy(standIn, folder.filePath(QStringLiteral("libpcap.so.0.8"))));
        QVERIFY(QFile::copy(standIn, folder.filePath(QStringLiteral("libc.so.6"))));
        QVERIFY(!inProcess("libpcap.so.0.8"));

        EngineStandIns standIns;
        standIns.load(folder.path());
        QCOMPARE(standIns.names(), QStringList{QStringLiteral("libpcap.so.0.8")});
        QVERIFY(inProcess("libpcap.so.0.8"));
        QCOMPARE(mappedLibraries(QStringLiteral("libpcap")),
                 QStringList{folder.filePath(QStringLiteral("libpcap.so.0.8"))});
        QCOMPARE(mappedLibraries(QStringLiteral("libc.so.6")).size(), 1);
        QVERIFY(!mappedLibraries(QStringLiteral("libc.so.6")).first().startsWith(folder.path()));

        standIns.unload();
        QVERIFY(standIns.names().isEmpty());
        QVERIFY(!inProcess("libpcap.so.0.8"));

        // An empty or missing folder stands in for nothing.
        standIns.load(folder.filePath(QStringLiteral("none")));
        QVERIFY(standIns.names().isEmpty());
    }

    // A media library that asks for more than its stand-ins offer (it changed after they were made) still loads:
    // with the libraries themselves.
    void theEngineLoadsWithTheLibrariesWhenAStandInDoesNotFit()
    {
        QTemporaryDir folder;
        QVERIFY(QFile::copy(binDir() + QStringLiteral("/libquorvane-engine.so"),
                            folder.filePath(QStringLiteral("libquorvane-engine.so"))));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("engine-stand-ins")));
        QVERIFY(QFile::copy(QStringLiteral(QUORVANE_UNFIT_STAND_IN),
                            folder.filePath(QStringLiteral("engine-stand-ins/libavcodec.so.59"))));
        QVERIFY(!inProcess("libavcodec.so.59"));

        EngineOptions options;
        options.logFolder = folder.path();
        LoadedVoiceEngine engine(folder.filePath(QStringLiteral("libquorvane-engine.so")), options);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The voice engine did not load with its stand-ins .*"
                                                               "LIBAVCODEC_59.*; it loads with the libraries")));
        engine.sipxSetDebugOn(0);
        QVERIFY(engine.isLoaded());
        QVERIFY(engine.standIns().isEmpty());
        const QStringList codecs = mappedLibraries(QStringLiteral("libavcodec"));
        QCOMPARE(codecs.size(), 1);
        QVERIFY2(!codecs.first().startsWith(folder.path()), qPrintable(codecs.first()));
    }
};

QTEST_GUILESS_MAIN(TestEngineStandIns)
#include "tst_engine_stand_ins.moc"
