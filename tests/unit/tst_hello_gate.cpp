#include "gateway/bounded_table.h"
#include "gateway/hello_gate.h"

#include <QTest>

#include <arpa/inet.h>

namespace {

using Verdict = HelloGate::Verdict;
using namespace std::chrono_literals;

in_addr_t addressOf(const char *text)
{
    return inet_addr(text);
}

} // namespace

// How the encryption server treats hellos and makes room, on a clock of the test's own.
class TestHelloGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An address has a burst of hellos, then so many a second; past that it is asked for a cookie, and a
    // hello with the cookie is answered all the same. Other addresses keep their own budget.
    void anAddressPastItsBudgetIsAskedForACookie()
    {
        HelloGate gate({/*perSecond*/ 10, /*burst*/ 4, /*busy*/ 1000});
        const auto start = HelloGate::Clock::now();
        const in_addr_t office = addressOf("192.0.2.1");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(gate.judge(office, false, start), Verdict::Answer);
        QCOMPARE(gate.judge(office, false, start), Verdict::AskForCookie);
        QCOMPARE(gate.judge(office, true, start), Verdict::Answer);
        QCOMPARE(gate.judge(addressOf("192.0.2.2"), false, start), Verdict::Answer);
        // A tenth of a second later one more hello is in the budget, and only one.
        QCOMPARE(gate.judge(office, false, start + 100ms), Verdict::Answer);
        QCOMPARE(gate.judge(office, false, start + 100ms), Verdict::AskForCookie);
    }

    // Under load (more hellos answered in a second than the bound) every hello needs a cookie, and the load
    // passes with the second.
    void underLoadEveryHelloNeedsACookie()
    {
        HelloGate gate({100, 100, /*busy*/ 3});
        const auto start = HelloGate::Clock::now();
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(gate.judge(htonl(0xC6336400 + i), false, start), Verdict::Answer);
        QCOMPARE(gate.judge(htonl(0xC6336464), false, start + 10ms), Verdict::AskForCookie);
        QCOMPARE(gate.judge(htonl(0xC6336464), true, start + 10ms), Verdict::Answer);
        QCOMPARE(gate.judge(htonl(0xC6336465), false, start + 1100ms), Verdict::Answer);
    }

    // A hello seen before gets its first answer again, for a while; the oldest are forgotten first.
    void aRepeatedHelloGetsItsFirstAnswer()
    {
        AnsweredHellos answered(120s, 2);
        const auto now = AnsweredHellos::Clock::now();
        const AnsweredHellos::Key first{1}, second{2}, third{3};
        answered.remember(first, {0xA1}, now);
        answered.remember(second, {0xA2}, now);
        QCOMPARE(*answered.find(first), std::vector<std::uint8_t>{0xA1});
        answered.remember(third, {0xA3}, now);
        QVERIFY(!answered.find(first));
        QVERIFY(answered.find(second) && answered.find(third));
        answered.remember(AnsweredHellos::Key{4}, {0xA4}, now + 121s);
        QVERIFY(!answered.find(second) && !answered.find(third));
    }

    // Room is made by dropping an entry never used before one that carries traffic, however old.
    void roomIsMadeFromEntriesNeverUsed()
    {
        TableLimits limits;
        limits.inAll = 3;
        int dropped = 0;
        BoundedTable<int, int> table(limits, [&dropped](int &) { ++dropped; });
        const in_addr_t source = addressOf("192.0.2.1");
        table.insert(1, source, 1);
        QVERIFY(table.find(1)); // in use
        table.insert(2, source, 2);
        table.insert(3, source, 3);
        QVERIFY(table.find(3));
        table.makeRoom(source);
        QCOMPARE(dropped, 1);
        QVERIFY(table.peek(1) && !table.peek(2) && table.peek(3));
        table.insert(4, source, 4);
        table.makeRoom(source);
        QVERIFY(table.peek(1) && table.peek(3) && !table.peek(4));
    }
};

QTEST_APPLESS_MAIN(TestHelloGate)
#include "tst_hello_gate.moc"
