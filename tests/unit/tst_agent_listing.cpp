/*
 * A table-driven test of LocalAgentsService::agentText, which turns one agent's list of field name
 * and text pairs into lines of the agent listing. Each entry that has content ends in a fixed
 * separator tail. The rows cover a full record, partial addresses, a repeated field, a blank name,
 * and an empty list.
 */
#include "services/local_agents.h"
#include "support/test_home.h"

#include <QTest>

using Children = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Children)

namespace {

// The separator that closes each agent: a CRLF, 60 underscores, then two CRLFs.
QString tail()
{
    return QStringLiteral("\r\n") + QString(60, QLatin1Char('_')) + QStringLiteral("\r\n\r\n");
}

} // namespace

// One agent's lines in the Find Local Agents listing.
class TestAgentListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void agentLines_data()
    {
        QTest::addColumn<Children>("children");
        QTest::addColumn<QString>("lines");
        const auto field = [](const char *name, const char *text) {
            return qMakePair(QLatin1String(name), QString::fromUtf8(text));
        };
        // The texts are trimmed (" Lee " becomes "Lee"). The name line is "first last (speaks
        // language)", and city, state and country join as "Leeds, Yorks UK". Phones are tagged
        // (Home) and (Mobile), and every line ends in CRLF.
        QTest::newRow("every field")
            << Children{field("firstname", "Ann"),       field("lastname", " Lee "),    field("language", "English"),
                        field("address", " 1 Main St "), field("city", "Leeds"),        field("stateprovince", "Yorks"),
                        field("country", "UK"),          field("homephone", "4411300"), field("mobilephone", "447700"),
                        field("email", "ann@x.invalid")}
            << QStringLiteral("Ann Lee (speaks English)\r\n1 Main St\r\nLeeds, Yorks UK\r\n4411300 (Home)\r\n"
                              "447700 (Mobile)\r\nann@x.invalid\r\n") +
                   tail();
        QTest::newRow("only a country") << Children{field("country", "India")} << QStringLiteral("India\r\n") + tail();
        QTest::newRow("city and country") << Children{field("city", "Lagos"), field("country", "Nigeria")}
                                          << QStringLiteral("Lagos, Nigeria\r\n") + tail();
        // A repeated field keeps its last non-empty text, so "Old" and then "New" give "New", and
        // the empty third text is ignored.
        QTest::newRow("later replaces earlier, empty is ignored")
            << Children{field("lastname", "Old"), field("lastname", "New"), field("lastname", "")}
            << QStringLiteral("New\r\n") + tail();
        // A blank first name gives no name line, and the language appears on no line of its own,
        // so only the tail remains.
        QTest::newRow("blank name, no language")
            << Children{field("firstname", " "), field("language", "Hindi")} << tail();
        // With no fields at all, not even the tail is written.
        QTest::newRow("no children") << Children{} << QString();
    }
    void agentLines()
    {
        QFETCH(Children, children);
        QFETCH(QString, lines);
        QCOMPARE(LocalAgentsService::agentText(children), lines);
    }
};

QV_TEST_MAIN(TestAgentListing)
#include "tst_agent_listing.moc"
