#include "support/services_fixture.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QPlainTextEdit>

namespace {

// Opens Find Local Agents from the Add Funds tab's link, as the user does; the window, or null.
QWidget *openAgents(ServicesFixture &f)
{
    f.window.SelectTab(4);
    f.screen.click("lblFindLclAgent");
    return findWindow(QStringLiteral("frmFindAgents"));
}

QString listing(QWidget *agents)
{
    return agents->findChild<QPlainTextEdit *>(QStringLiteral("txtAgentListing"))->toPlainText();
}

} // namespace

// Find Local Agents against the local provider.
class TestLocalAgents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Minimised (a tool window has no taskbar entry), the window comes back restored from its link.
    void theLinkRestoresAMinimisedWindow()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        QWidget *agents = openAgents(f);
        QVERIFY(agents);
        agents->showMinimized();
        QTRY_VERIFY(agents->isMinimized());
        f.screen.click("lblFindLclAgent");
        QTRY_VERIFY(!agents->isMinimized() && agents->isVisible());
    }

    // Every agent the service sends is listed, ten asked for or not; Close hides the window, which keeps its
    // listing when shown again.
    void everyAgentIsListedAndCloseOnlyHides()
    {
        LocalProvider provider(1);
        provider.seedAgents(12, QStringLiteral("Ghana"));
        ServicesFixture f(provider);
        QWidget *agents = openAgents(f);
        QVERIFY(agents);
        const QString text = listing(agents);
        QCOMPARE(text.count(QString(60, QLatin1Char('_'))), 14);
        QVERIFY(text.startsWith(QStringLiteral("Ada Okafor (speaks English)\n12 Marina Road\nLagos, Lagos Nigeria\n")));
        QVERIFY(text.contains(QStringLiteral("Agent12 Seeded (speaks English)\n12 High Street\nTown, State Ghana\n"
                                             "442079000012 (Home)\n447700000012 (Mobile)\nagent12@agents.invalid\n")));
        QVERIFY(provider.get(QStringLiteral("target.agent_listing")).contains(QStringLiteral("&country=&limit=10&")));
        Screen(*agents).click("Picture2");
        QVERIFY(!agents->isVisible());
        QCOMPARE(openAgents(f), agents);
        QCOMPARE(listing(agents), text);
        QCOMPARE(provider.hits(QStringLiteral("agent_listing"), 0), 1);
    }

    void noAgents()
    {
        LocalProvider provider(1);
        provider.set(QStringLiteral("canned.agent_listing"), QStringLiteral("<agent_listing><api_code>200</api_code>"
                                                                            "</agent_listing>"));
        ServicesFixture f(provider);
        QCOMPARE(listing(openAgents(f)), QStringLiteral("No Agents Found in "));
        QVERIFY(f.logText().contains(QStringLiteral(":No agents found\n")));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("refused") << QStringLiteral("err")
                                 << QStringLiteral("Agent Listing API failed. (5026), Critical Error (");
        QTest::newRow("bad XML") << QStringLiteral("badxml")
                                 << QStringLiteral("Agent Listing API failed. (5027), Bad XML");
        QTest::newRow("no listing") << QStringLiteral("missingnode")
                                    << QStringLiteral("Agent Listing API failed. (5028), Invalid XML");
        QTest::newRow("blank") << QStringLiteral("empty")
                               << QStringLiteral("Agent Listing API failed. (5029), Blank Response");
    }
    // A failure leaves the listing empty and says why only in the log.
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, logLine);
        LocalProvider provider(1);
        provider.fault(QStringLiteral("agent_listing"), fault);
        ServicesFixture f(provider);
        QWidget *agents = openAgents(f);
        QVERIFY(agents->findChild<QPlainTextEdit *>(QStringLiteral("txtAgentListing"))->isVisible());
        QCOMPARE(listing(agents), QString());
        QVERIFY2(f.logText().contains(QLatin1Char(':') + logLine), qPrintable(logLine));
    }
};

QV_TEST_MAIN(TestLocalAgents)
#include "tst_local_agents.moc"
