/*
 * Drives the Add Funds, History and SMS tabs through a ServicesFixture tied to a LocalProvider.
 * Each test builds its own provider and fixture, acts as a user would with clicks, keys and
 * answered message boxes, and then checks three things: what the window shows, what requests each
 * provider server counted, and the lines in the log. Timing tests pair a provider delay
 * ("slow_ms", "noanswer_seconds") with a shorter single-shot timer or receive timeout, so a second
 * press or a timeout lands while a request still waits. The history figures fit seeded call n
 * lasting 61·n seconds and costing n cents, with calls an hour apart and call 1 at 11:00 UTC on 1
 * January 2026.
 */
#include "chrome/twips.h"
#include "shell/history_tab.h"
#include "support/clipped_labels.h"
#include "support/services_fixture.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

// The Add Funds, History and SMS tabs against the local provider over real HTTPS, driven as a user drives them.
class TestAccountServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A blank coupon is stopped in the window. A padded one is trimmed and sent, adds 10.00 to the
    // 25.00 balance (35.00) and empties the box. The same coupon again fails with the provider's
    // code 5021, and the balance, the typed coupon and the enabled Recharge button all stay for
    // another try.
    void couponWorksOnceAndThenSaysSo()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        f.window.setBalance(QStringLiteral("25.00"));
        QCOMPARE(f.recharge(QStringLiteral("   ")), QStringLiteral("You need to enter coupon number."));
        // hits(name, 0) is the count for that endpoint on the provider's first server; zero proves
        // the blank coupon never left the window.
        QCOMPARE(provider.hits(QStringLiteral("funding"), 0), 0);

        QCOMPARE(f.recharge(QStringLiteral(" QV-TEN-0001 ")), QStringLiteral("Account recharged successfully."));
        QCOMPARE(f.screen.text("lblBalance"), QStringLiteral("35.00"));
        QVERIFY(f.screen.control<QLineEdit>("txtRechargeCoupon")->text().isEmpty());
        // Spaces around the coupon are not sent.
        QVERIFY(provider.get(QStringLiteral("target.funding")).endsWith(QStringLiteral("&coupon=QV-TEN-0001")));
        // The success and failure banners are matched with the newline that ends each log line, so
        // a longer line containing the same text does not count.
        QVERIFY(
            f.logText().contains(QStringLiteral(":---------------------RECHARGE SUCCESSFUL--------------------\n")));

        // The provider refuses a coupon it has already taken; the message carries its code and
        // error text on a second line.
        QCOMPARE(f.recharge(QStringLiteral("QV-TEN-0001")),
                 QStringLiteral("Recharge failed (5021)\nERR: Invalid or used coupon"));
        QCOMPARE(f.screen.text("lblBalance"), QStringLiteral("35.00"));
        QCOMPARE(f.screen.control<QLineEdit>("txtRechargeCoupon")->text(), QStringLiteral("QV-TEN-0001"));
        QVERIFY(f.logText().contains(
            QStringLiteral(":Recharge(Coupon) API failed. (5021), Critical Error (ERR: Invalid or used coupon)\n")));
        QVERIFY(
            f.logText().contains(QStringLiteral(":----------------------RECHARGE FAILED-----------------------\n")));
        QVERIFY(f.button("cmdRecharge")->isEnabled());
    }

    // Each row pairs a provider fault with the window's message and log line: 5024 for a blank
    // answer, 5022 for XML that does not parse, 5023 for XML without the balance, 4444 when no
    // server answers. With no funding address at all the code is empty and there is no log line to
    // check.
    void rechargeFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("blank") << QStringLiteral("empty") << QStringLiteral("Recharge failed (5024)\n")
                               << QStringLiteral("Recharge(Coupon) API failed. (5024), Blank Response");
        QTest::newRow("bad XML") << QStringLiteral("badxml") << QStringLiteral("Recharge failed (5022)\n")
                                 << QStringLiteral("Recharge(Coupon) API failed. (5022), Bad XML");
        QTest::newRow("no balance") << QStringLiteral("missingnode") << QStringLiteral("Recharge failed (5023)\n")
                                    << QStringLiteral("Recharge(Coupon) API failed. (5023), Invalid XML");
        QTest::newRow("no answer") << QStringLiteral("dead") << QStringLiteral("Recharge failed (4444)\n")
                                   << QStringLiteral("Recharge(Coupon) API failed. (4444),");
        QTest::newRow("no endpoints") << QStringLiteral("none") << QStringLiteral("Recharge failed ()\n") << QString();
    }
    // Each failure says its own code, keeps the coupon, and the header shows the balance the service has now
    // (a recharge whose answer was lost may have been applied).
    void rechargeFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        LocalProvider provider(1);
        ServicesFixture f(provider);
        // "old" is a marker: seeing 25.00 afterwards shows the header was read again from the
        // service rather than kept.
        f.window.setBalance(QStringLiteral("old"));
        // "dead" leaves a single unreachable funding address, which gives 4444; "none" leaves no
        // address to try; every other row is a fault served by the provider.
        if (fault == QLatin1String("dead"))
            f.state.FundingUrls = {LocalProvider::deadUrl(QStringLiteral("/norvel/funding"))};
        else if (fault == QLatin1String("none"))
            f.state.FundingUrls.clear();
        else
            provider.fault(QStringLiteral("funding"), fault);
        // An earlier request's code never shows in this one's message.
        f.state.LastErrorCode = QStringLiteral("5016");
        // The same five coupon in every row, so a failure that still reached the service cannot be
        // told apart by the balance alone; the header check below covers that.
        QCOMPARE(f.recharge(QStringLiteral("QV-FIVE-0002")), message);
        QCOMPARE(f.screen.text("lblBalance"), QStringLiteral("25.00"));
        // The "no endpoints" row has no log line, and an empty logLine would match any log.
        if (!logLine.isEmpty())
            QVERIFY2(f.logText().contains(QLatin1Char(':') + logLine), qPrintable(logLine));
    }

    // The service takes the coupon and its answer is lost: the coupon is not sent to the next funding address
    // (where it would be refused as used), the balance the service has now is shown, and the message says that
    // the result is not known yet.
    void aRechargeThatMayHaveArrivedIsNotSentAgain()
    {
        // Two servers: the first takes the coupon and holds its answer for 2 s, longer than the
        // 500 ms receive timeout, so the client gives up without ever seeing the reply.
        LocalProvider provider(2);
        ServicesFixture f(provider);
        provider.set(QStringLiteral("noanswer_seconds"), QStringLiteral("2"));
        provider.fault(QStringLiteral("funding@%1").arg(provider.port(0)), QStringLiteral("lostanswer"));
        f.state.ReceiveTimeout = 500;
        f.state.FundingUrls = {provider.url(0, QStringLiteral("/norvel/funding")),
                               provider.url(1, QStringLiteral("/norvel/funding"))};
        f.window.setBalance(QStringLiteral("old"));
        const QString message = f.recharge(QStringLiteral("QV-FIVE-0002"));
        QVERIFY2(message.contains(QStringLiteral("not known yet")), qPrintable(message));
        // Server 1 got no funding request: after a timeout the coupon is not tried at the next
        // address.
        QCOMPARE(provider.hits(QStringLiteral("funding"), 1), 0);
        // 30.00 is 25.00 plus the five coupon, so the header shows the recharge that the first
        // server applied.
        QCOMPARE(f.screen.text("lblBalance"), QStringLiteral("30.00"));
        QCOMPARE(f.screen.control<QLineEdit>("txtRechargeCoupon")->text(), QStringLiteral("QV-FIVE-0002"));
        QVERIFY(f.button("cmdRecharge")->isEnabled());
    }

    // A second press while the first recharge waits for its answer sends nothing.
    void aDoubleRechargeSendsOnce()
    {
        // The recharge answer takes 600 ms. At 200 ms, inside that wait, the timer clicks Recharge
        // and presses Return in the coupon box, both ways a second recharge could start.
        LocalProvider provider(1);
        ServicesFixture f(provider);
        provider.set(QStringLiteral("slow_ms"), QStringLiteral("600"));
        provider.fault(QStringLiteral("funding"), QStringLiteral("slow"), 1);
        QTimer::singleShot(200, &f.window, [&f] {
            f.screen.click("cmdRecharge");
            QTest::keyClick(f.screen.control<QLineEdit>("txtRechargeCoupon"), Qt::Key_Return);
        });
        QCOMPARE(f.recharge(QStringLiteral("QV-FIVE-0002")), QStringLiteral("Account recharged successfully."));
        // A second request, if one had been sent, gets time to reach the provider before the
        // count.
        QTest::qWait(200);
        QCOMPARE(provider.hits(QStringLiteral("funding"), 0), 1);
        // One coupon applied: 25.00 + 5.00.
        QCOMPARE(f.screen.text("lblBalance"), QStringLiteral("30.00"));
    }

    // Ctrl+A selects the whole coupon and types nothing; Ctrl+Shift+A does neither.
    void ctrlASelectsTheCoupon()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        f.window.SelectTab(4);
        auto *box = f.screen.control<QLineEdit>("txtRechargeCoupon");
        QTest::keyClicks(box, QStringLiteral("QV-1"));
        // Ctrl+Shift+A is checked first, so a wrong selection cannot come from the plain Ctrl+A
        // press that follows.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!box->hasSelectedText());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box->selectedText(), QStringLiteral("QV-1"));
        // The text stays "QV-1", so Ctrl+A added no "a".
        QCOMPARE(box->text(), QStringLiteral("QV-1"));
    }

    // 30 calls: 15, 15, then "No more calls found.", and back; times in the zone chosen when the page came.
    void historyPagesInTheChosenZone()
    {
        LocalProvider provider(1);
        // 30 calls make two full pages of 15; the page asked for at offset 30 is empty.
        provider.seedCalls(QStringLiteral("1001"), 30);
        ServicesFixture f(provider);
        f.window.SelectTab(3);
        // The zone is chosen on the tab, then leaving and coming back loads the page again, so its
        // rows are in London time.
        f.chooseZone(QStringLiteral("London"));
        f.window.SelectTab(0);
        f.window.SelectTab(3);
        QVERIFY(f.history()->isVisible());
        QCOMPARE(f.history()->topLevelItemCount(), 15);
        QCOMPARE(f.history()->headerItem()->text(0), QStringLiteral("Date"));
        // Columns keep the design's widths and grow where a value needs more.
        QCOMPARE(f.history()->columnWidth(3), twips(1550));
        for (int column = 0; column < 6; ++column) {
            const QFontMetrics metrics(f.history()->font());
            QVERIFY(f.history()->columnWidth(column) > metrics.horizontalAdvance(f.row(0).at(column)));
        }
        // The newest call began at 11:00 UTC on 1 January 2026, lasted 61 s and cost a cent.
        QCOMPARE(f.row(0), (QStringList{QStringLiteral("01/01/2026"), QStringLiteral("11:00:00"),
                                        QStringLiteral("00:01:01"), QStringLiteral("44207946001"),
                                        QStringLiteral("United Kingdom"), QStringLiteral("0.01")}));
        // First page: Next is on and Prev is off.
        QVERIFY(f.button("cmdCDRNext")->isEnabled());
        QVERIFY(!f.button("cmdCDRPrev")->isEnabled());

        // Another zone leaves the rows shown as they are; the next page uses it.
        f.chooseZone(QStringLiteral("Tokyo"));
        // Choosing Tokyo leaves the row showing 11:00 London.
        QCOMPARE(f.row(0).at(1), QStringLiteral("11:00:00"));
        f.screen.click("cmdCDRNext");
        QCOMPARE(f.history()->topLevelItemCount(), 15);
        // Page two starts at call 16: 16 × 61 = 976 s, shown as 00:16:16, and 05:00 in Tokyo
        // (UTC+9) is 20:00 UTC on 31 December, 15 hours before call 1.
        QCOMPARE(f.row(0).mid(0, 4), (QStringList{QStringLiteral("01/01/2026"), QStringLiteral("05:00:00"),
                                                  QStringLiteral("00:16:16"), QStringLiteral("44207946016")}));
        QVERIFY(f.button("cmdCDRNext")->isEnabled());
        QVERIFY(f.button("cmdCDRPrev")->isEnabled());
        // The second page asks for 15 calls from offset 15.
        QVERIFY(provider.get(QStringLiteral("target.call_history")).contains(QStringLiteral("&count=15&offset=15")));

        // Offset 30 returns nothing: the list hides, the label says so, Next turns off and Prev
        // stays there to go back.
        f.screen.click("cmdCDRNext");
        QVERIFY(!f.history()->isVisible());
        QCOMPARE(f.screen.text("lblNoCDR"), QStringLiteral("No more calls found."));
        QVERIFY(!f.button("cmdCDRNext")->isEnabled());
        QVERIFY(f.button("cmdCDRPrev")->isEnabled() && f.button("cmdCDRPrev")->isVisible());

        f.screen.click("cmdCDRPrev");
        QCOMPARE(f.history()->topLevelItemCount(), 15);
        // Back on page two, whose last row is call 30.
        QCOMPARE(f.row(14).at(3), QStringLiteral("44207946030"));
        // The tab opens again on the page last shown.
        f.window.SelectTab(0);
        f.window.SelectTab(3);
        // The tab does not reset to page one when it is shown again.
        QCOMPARE(f.row(0).at(3), QStringLiteral("44207946016"));
    }

    // With the address book, a contact's name stands beside its number in the history, and the SMS tab lists the
    // contacts: a choice fills the phone number.
    void contactsInHistoryAndSms()
    {
        LocalProvider provider(1);
        provider.seedCalls(QStringLiteral("1001"), 3);
        ServicesFixture f(provider);
        // The contact's number is written with a plus and spaces, yet it is matched to call 1's
        // 44207946001 in the history. Ana's 5511 matches no call and shows only in the SMS list.
        QVERIFY(f.app->contactBook->add({0, QStringLiteral("London Office"), QStringLiteral("+44 20 7946 001"), {}}));
        QVERIFY(f.app->contactBook->add({0, QStringLiteral("Ana"), QStringLiteral("5511"), {}}));
        f.window.SelectTab(3);
        f.chooseZone(QStringLiteral("London"));
        f.window.SelectTab(0);
        f.window.SelectTab(3);
        QCOMPARE(f.row(0).at(3), QStringLiteral("London Office (44207946001)"));
        // Call 2 has no contact, so only the number shows.
        QCOMPARE(f.row(1).at(3), QStringLiteral("44207946002"));
        // The name takes the room the numbers left: the column is as wide as without it.
        saveScreenshot(&f.window, QStringLiteral("history-with-contacts"));
        QCOMPARE(f.history()->columnWidth(3), twips(1550));
        // The tooltip keeps the full text in case the column cuts it off.
        QCOMPARE(f.history()->topLevelItem(0)->toolTip(3), QStringLiteral("London Office (44207946001)"));
        f.window.SelectTab(2);
        auto *list = f.window.findChild<QComboBox *>(QStringLiteral("cmbContacts"));
        QVERIFY(list && list->isVisible());
        // Three items: the two contacts at 1 and 2, in name order, after item 0.
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->itemText(1), QStringLiteral("Ana (5511)"));
        QCOMPARE(list->itemText(2), QStringLiteral("London Office (44207946001)"));
        saveScreenshot(&f.window, QStringLiteral("sms-tab-with-contacts"));
        // The names of clipped labels and overlapping controls are joined into the failure
        // message.
        const QStringList clipped = clippedLabels(&f.window) + overlappingControls(&f.window);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
        // The list's bottom-right corner lies inside the window, so the list is not pushed out of
        // sight.
        QVERIFY(f.window.rect().contains(list->mapTo(&f.window, list->rect().bottomRight())));
        list->setCurrentIndex(2);
        // In Qt, setCurrentIndex does not emit activated, so the signal is raised by hand the way
        // a user's choice would raise it.
        Q_EMIT list->activated(2);
        // The phone box gets the number in brackets, not the contact's name.
        QCOMPARE(f.window.findChild<QLineEdit *>(QStringLiteral("txtPhoneNumber"))->text(),
                 QStringLiteral("44207946001"));
    }

    void historyWithoutCalls()
    {
        LocalProvider provider(1);
        // Account "1002" has no seeded calls; every other test seeds "1001".
        ServicesFixture f(provider, QStringLiteral("1002"), QStringLiteral("4321"));
        f.window.SelectTab(3);
        QCOMPARE(f.screen.text("lblNoCDR"), QStringLiteral("No calls found."));
        QVERIFY(!f.history()->isVisible());
        // With no calls, both paging buttons hide and only Refresh stays.
        QVERIFY(!f.button("cmdCDRNext")->isVisible() && !f.button("cmdCDRPrev")->isVisible());
        QVERIFY(f.button("cmdCDRView")->isVisible() && f.button("cmdCDRView")->isEnabled());
        QVERIFY(f.logText().contains(QStringLiteral(":No calls found\n")));
    }

    // The calls of a period, from every page, go to the CSV file the user chose, with the period's total on the
    // tab; the page shown stays where it was.
    void historyPeriodExportsToCsv()
    {
        LocalProvider provider(1);
        provider.seedCalls(QStringLiteral("1001"), 30);
        ServicesFixture f(provider);
        f.window.SelectTab(3);
        f.chooseZone(QStringLiteral("London"));
        // Moving to page two first lets the test show that the export leaves the tab on its page.
        f.screen.click("cmdCDRNext");
        QCOMPARE(f.row(0).at(3), QStringLiteral("44207946016"));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("calls.csv"));
        QString suggested;
        // The chooser gets the path the tab offers and returns where to write; here it records the
        // offer and always answers with the temporary path.
        f.window.findChild<HistoryTab *>()->setExportPathChooser([&](const QString &offered) {
            suggested = offered;
            return path;
        });
        f.screen.control<QDateEdit>("dtpPeriodFrom")->setDate(QDate(2026, 1, 1));
        f.screen.control<QDateEdit>("dtpPeriodTo")->setDate(QDate(2026, 1, 1));
        f.screen.click("cmdCDRExport");
        // QTRY_VERIFY polls until the file appears or QTest's default wait runs out.
        QTRY_VERIFY(QFile::exists(path));
        QVERIFY(suggested.endsWith(QStringLiteral("/calls-2026-01-01-to-2026-01-01.csv")));
        QFile written(path);
        QFile fixture(QFINDTESTDATA("system/fixtures/calls-2026-01-01-london.csv"));
        QVERIFY(written.open(QIODevice::ReadOnly) && fixture.open(QIODevice::ReadOnly));
        // The file must match the fixture byte for byte.
        QCOMPARE(written.readAll(), fixture.readAll());
        // 1 January in London holds call 1 at 11:00 back to call 12 at 00:00: 12 calls costing 1 +
        // … + 12 = 78 cents.
        QCOMPARE(f.screen.text("lblPeriodTotal"),
                 QStringLiteral("2026-01-01 to 2026-01-01: 12 calls, total cost 0.78"));
        // Every page was asked for, and the tab still shows its own.
        QVERIFY(provider.get(QStringLiteral("target.call_history")).contains(QStringLiteral("&offset=30")));
        f.screen.click("cmdCDRView");
        QCOMPARE(f.row(0).at(3), QStringLiteral("44207946016"));

        // A period the user turned round is read the right way; cancelling the dialog writes nothing.
        QFile::remove(path);
        // An empty return stands for a cancelled dialog.
        f.window.findChild<HistoryTab *>()->setExportPathChooser([](const QString &) { return QString(); });
        f.screen.control<QDateEdit>("dtpPeriodFrom")->setDate(QDate(2026, 1, 1));
        // "To" is set before "From" to give a reversed period.
        f.screen.control<QDateEdit>("dtpPeriodTo")->setDate(QDate(2025, 12, 31));
        f.screen.click("cmdCDRExport");
        // Read as 31 December to 1 January, the period covers all 30 calls: 1 + … + 30 = 465
        // cents, shown as 4.65. The total appears even though nothing is written.
        QTRY_COMPARE(f.screen.text("lblPeriodTotal"),
                     QStringLiteral("2025-12-31 to 2026-01-01: 30 calls, total cost 4.65"));
        QVERIFY(!QFile::exists(path));
    }

    // Refresh pressed while an export loads its pages does nothing, and is there to press afterwards.
    void refreshDuringAnExportStaysUsable()
    {
        LocalProvider provider(1);
        provider.seedCalls(QStringLiteral("1001"), 30);
        ServicesFixture f(provider);
        f.window.SelectTab(3);
        // Waiting for the first page keeps its request inside pagesBefore.
        QTRY_VERIFY(f.button("cmdCDRView")->isVisible() || f.button("cmdCDRNext")->isVisible());
        f.window.findChild<HistoryTab *>()->setExportPathChooser([](const QString &) { return QString(); });
        provider.set(QStringLiteral("slow_ms"), QStringLiteral("400"));
        // The export's first page request takes 400 ms, and the timer presses Refresh 150 ms in,
        // while it waits.
        provider.fault(QStringLiteral("call_history"), QStringLiteral("slow"), 1);
        const int pagesBefore = provider.hits(QStringLiteral("call_history"), 0);
        QTimer::singleShot(150, &f.window, [&f] { f.screen.click("cmdCDRView"); });
        f.screen.click("cmdCDRExport");
        QTRY_VERIFY(!f.screen.text("lblPeriodTotal").isEmpty());
        QVERIFY(f.button("cmdCDRView")->isEnabled());
        // Only the export's pages were asked for; the press afterwards loads the tab's page.
        const int exportPages = provider.hits(QStringLiteral("call_history"), 0) - pagesBefore;
        f.screen.click("cmdCDRView");
        // One request more than the export made: the press at 150 ms sent none, and this press
        // sent one.
        QCOMPARE(provider.hits(QStringLiteral("call_history"), 0), pagesBefore + exportPages + 1);
    }

    // Values go by position; a blank duration shows "NA"; provider text is never markup.
    void historyCellsByPosition()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        // A canned answer of two calls. The first has a blank duration and a country escaped as
        // XML text; the second lists its duration before its start.
        provider.set(QStringLiteral("canned.call_history"),
                     QStringLiteral("<call_history><call><start>0</start><duration> </duration><number>1</number>"
                                    "<country>&lt;b&gt;X&lt;/b&gt;</country><cost>0.10</cost></call>"
                                    "<call><duration>3725</duration><start>0</start><number>2</number></call>"
                                    "</call_history>"));
        f.window.SelectTab(3);
        f.chooseZone(QStringLiteral("London"));
        f.screen.click("cmdCDRView");
        // The escaped country is shown as the literal characters <b>X</b>, not as bold text.
        QCOMPARE(f.row(0), (QStringList{QStringLiteral("01/01/1970"), QStringLiteral("00:00:00"), QStringLiteral("NA"),
                                        QStringLiteral("1"), QStringLiteral("<b>X</b>"), QStringLiteral("0.10")}));
        // The start time and the duration swapped places, and so did their columns.
        QCOMPARE(f.row(1).mid(0, 3),
                 (QStringList{QStringLiteral("01/01/1970"), QStringLiteral("01:02:05"), QStringLiteral("00:00:00")}));
        // Two rows are fewer than a page, so there is no Next.
        QVERIFY(!f.button("cmdCDRNext")->isEnabled());
    }

    // The same codes run through the other services: 5026 for an error answer, 5027 for bad XML,
    // 5028 for XML missing its node, 5029 for a blank answer.
    void historyFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("refused") << QStringLiteral("err") << QStringLiteral("5026")
                                 << QStringLiteral("Call History API failed. (5026), Critical Error (");
        QTest::newRow("bad XML") << QStringLiteral("badxml") << QStringLiteral("5027")
                                 << QStringLiteral("Call History API failed. (5027), Bad XML");
        QTest::newRow("no history") << QStringLiteral("missingnode") << QStringLiteral("5028")
                                    << QStringLiteral("Call History API failed. (5028), Invalid XML");
        QTest::newRow("blank") << QStringLiteral("empty") << QStringLiteral("5029")
                               << QStringLiteral("Call History API failed. (5029), Blank Response");
    }
    // No usable answer: the tab says so with the code and offers Refresh, which works once the service does.
    void historyFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, code);
        QFETCH(QString, logLine);
        LocalProvider provider(1);
        provider.seedCalls(QStringLiteral("1001"), 3);
        ServicesFixture f(provider);
        // Only the first call_history request fails, so the Refresh below gets the three seeded
        // calls.
        provider.fault(QStringLiteral("call_history"), fault, 1);
        f.window.SelectTab(3);
        QCOMPARE(f.screen.text("lblNoCDR"), QStringLiteral("Call history could not be loaded (%1)").arg(code));
        // QProGIF2 is not left showing after the failure.
        QVERIFY(!f.screen.shown("QProGIF2"));
        QVERIFY(f.logText().contains(QLatin1Char(':') + logLine));
        f.screen.click("cmdCDRView");
        QCOMPARE(f.history()->topLevelItemCount(), 3);
    }

    // The number and the message arrive as typed, the price is asked first, and the balance is charged once
    // however often Send Now is pressed.
    void smsIsPricedSentOnceAndCharged()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        // "&", "=", "£", accented letters and CJK test that the text is encoded in the URL and
        // arrives unchanged.
        const QString message = QStringLiteral("Tea & cake = £3, café ünd 茶");
        f.writeSms(QStringLiteral("+44 20"), message);
        // Each request is slow enough for a second press to come while it waits.
        provider.set(QStringLiteral("slow_ms"), QStringLiteral("600"));
        provider.fault(QStringLiteral("sms_rate"), QStringLiteral("slow"), 1);
        // Both the rate request and the send take 600 ms each.
        provider.fault(QStringLiteral("sms_send"), QStringLiteral("slow"), 1);
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        // With presses at 0, 200 and 1000 ms, the rate request runs from 0 to 600 ms and the send
        // from just after 600 ms to about 1200 ms, so the 200 ms press lands in the rate wait and
        // the 1000 ms press in the send wait.
        for (const int ms : {200, 1000})
            QTimer::singleShot(ms, &f.window, [&f] { f.screen.click("cmdSentMsg"); });
        f.screen.click("cmdSentMsg");
        QCOMPARE(f.screen.text("lblSMSStatusMessage"), QStringLiteral("SMS Sent Successfully"));
        QCOMPARE(provider.hits(QStringLiteral("sms_rate"), 0), 1);
        QCOMPARE(provider.hits(QStringLiteral("sms_send"), 0), 1);
        // Only one price question was asked, not one for each press.
        QCOMPARE(boxes.shown, QStringList{QStringLiteral("This SMS will cost $0.05.")});
        // 25.00 minus the 0.05 price.
        QCOMPARE(f.screen.text("lblBalance"), QStringLiteral("24.95"));
        const QString sent = provider.messages(QStringLiteral("1001"));
        // The provider keeps each message as the number, a tab, the text and a newline.
        QCOMPARE(sent, QStringLiteral("+44 20\t") + message + QLatin1Char('\n'));
        const QString target = provider.get(QStringLiteral("target.sms_send"));
        // Percent-encoded UTF-8: "+" becomes %2B, a space %20, "&" %26, "=" %3D and "£" the two
        // bytes %C2%A3.
        QVERIFY2(target.contains(QStringLiteral("&destination=%2B44%2020&message=Tea%20%26%20cake%20%3D%20%C2%A3")),
                 qPrintable(target));
        // The texts stay for another message.
        QCOMPARE(f.screen.control<QLineEdit>("txtPhoneNumber")->text(), QStringLiteral("+44 20"));
        QVERIFY(f.button("cmdSentMsg")->isEnabled());
    }

    void smsCancelledAndUnpriced()
    {
        LocalProvider provider(1);
        ServicesFixture f(provider);
        f.writeSms(QString(), QStringLiteral("hello"));
        {
            MessageBoxWatch boxes(QStringLiteral("cmdYes"));
            f.screen.click("cmdSentMsg");
            QCOMPARE(boxes.shown, QStringList{QStringLiteral("Phone Number cannot be empty.")});
        }
        f.writeSms(QStringLiteral("4420"), QString());
        {
            MessageBoxWatch boxes(QStringLiteral("cmdYes"));
            f.screen.click("cmdSentMsg");
            QCOMPARE(boxes.shown, QStringList{QStringLiteral("Message cannot be empty.")});
        }
        // No rate: the question still comes, with no price; Cancel sends nothing.
        provider.fault(QStringLiteral("sms_rate"), QStringLiteral("err"), 1);
        // A single space counts as a message, so the empty check passes and the rate is asked for.
        f.writeSms(QStringLiteral("4420"), QStringLiteral(" "));
        MessageBoxWatch boxes(QStringLiteral("cmdNo"));
        f.screen.click("cmdSentMsg");
        // With no price, the question shows an empty amount.
        QCOMPARE(boxes.shown, QStringList{QStringLiteral("This SMS will cost $.")});
        // Cancel leaves the status empty.
        QCOMPARE(f.screen.text("lblSMSStatusMessage"), QString());
        QCOMPARE(provider.hits(QStringLiteral("sms_send"), 0), 0);
        const QString log = f.logText();
        QVERIFY(log.contains(QStringLiteral(":Rate SMS API failed. (5026), Critical Error (")));
        QVERIFY(log.contains(QStringLiteral(":---------------------UNABLE TO RATE SMS-------------------\n")));
        QVERIFY(log.contains(QStringLiteral(":---------------------USER CANCELED SEND SMS-------------------\n")));
    }

    void smsRateFailures_data()
    {
        QTest::addColumn<QString>("cannedRate");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logLine");
        // A rate that comes with api_code 404 is not used as a price.
        QTest::newRow("not priced") << QStringLiteral("<sms_rate><rate>0.05</rate><api_code>404</api_code></sms_rate>")
                                    << QString() << QStringLiteral("Retrieving SMS rate failed. Error Code 404");
        QTest::newRow("bad XML") << QString() << QStringLiteral("badxml")
                                 << QStringLiteral("Rate SMS API failed. (5027), Bad XML");
        QTest::newRow("no rate") << QString() << QStringLiteral("missingnode")
                                 << QStringLiteral("Rate SMS API failed. (5028), Invalid XML");
        QTest::newRow("blank") << QString() << QStringLiteral("empty")
                               << QStringLiteral("Rate SMS API failed. (5029), Blank Response");
    }
    // No usable price: the status says so, the question still comes with no price, and Cancel ends it.
    void smsRateFailures()
    {
        QFETCH(QString, cannedRate);
        QFETCH(QString, fault);
        QFETCH(QString, logLine);
        LocalProvider provider(1);
        ServicesFixture f(provider);
        if (!cannedRate.isEmpty())
            provider.set(QStringLiteral("canned.sms_rate"), cannedRate);
        if (!fault.isEmpty())
            provider.fault(QStringLiteral("sms_rate"), fault);
        f.writeSms(QStringLiteral("4420"), QStringLiteral("hi"));
        QString status;
        // The status is read while the box is up, because after Cancel it is emptied, as the
        // previous test shows.
        whenMessageBoxShows(QStringLiteral("cmdNo"),
                            [&f, &status](QWidget *) { status = f.screen.text("lblSMSStatusMessage"); });
        f.screen.click("cmdSentMsg");
        QCOMPARE(status, QStringLiteral("Could not Retreive SMS Rate."));
        QVERIFY2(f.logText().contains(QLatin1Char(':') + logLine), qPrintable(logLine));
        QCOMPARE(provider.hits(QStringLiteral("sms_send"), 0), 0);
    }

    void smsRefusalsAndFailures_data()
    {
        QTest::addColumn<QString>("cannedSend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logLine");
        // A refusal by api_code leaves the status without a code after "SMS Failed ", while bad
        // XML and blank answers add 5027 and 5029.
        QTest::newRow("refused by code") << QStringLiteral("<sms_send><api_code>402</api_code></sms_send>") << QString()
                                         << QStringLiteral("SMS Failed ")
                                         << QStringLiteral("SMS failed. Error Code 402");
        QTest::newRow("bad XML") << QString() << QStringLiteral("badxml") << QStringLiteral("SMS Failed 5027")
                                 << QStringLiteral("Send SMS API failed. (5027), Bad XML");
        QTest::newRow("blank") << QString() << QStringLiteral("empty") << QStringLiteral("SMS Failed 5029")
                               << QStringLiteral("Send SMS API failed. (5029), Blank Response");
    }
    void smsRefusalsAndFailures()
    {
        QFETCH(QString, cannedSend);
        QFETCH(QString, fault);
        QFETCH(QString, status);
        QFETCH(QString, logLine);
        LocalProvider provider(1);
        ServicesFixture f(provider);
        if (!cannedSend.isEmpty())
            provider.set(QStringLiteral("canned.sms_send"), cannedSend);
        if (!fault.isEmpty())
            provider.fault(QStringLiteral("sms_send"), fault);
        f.writeSms(QStringLiteral("4420"), QStringLiteral("hi"));
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        f.screen.click("cmdSentMsg");
        QCOMPARE(f.screen.text("lblSMSStatusMessage"), status);
        QVERIFY2(f.logText().contains(QLatin1Char(':') + logLine), qPrintable(logLine));
        // No balance was ever shown and a failed send does not fill it in.
        QCOMPARE(f.screen.text("lblBalance"), QString());
    }

    // A send that timed out may have been delivered: it is not sent again to the next endpoint. One whose
    // connection could not be made goes on to the next.
    void anSmsThatMayHaveArrivedIsNotSentAgain()
    {
        LocalProvider provider(2);
        ServicesFixture f(provider);
        provider.set(QStringLiteral("noanswer_seconds"), QStringLiteral("2"));
        // The first server never answers a send within the 2 s, which is longer than the 500 ms
        // timeout below.
        provider.fault(QStringLiteral("sms_send@%1").arg(provider.port(0)), QStringLiteral("noanswer"));
        f.state.ReceiveTimeout = 500;
        f.state.SmsSendUrls = {provider.url(0, QStringLiteral("/norvel/sms_send")),
                               provider.url(1, QStringLiteral("/norvel/sms_send"))};
        f.writeSms(QStringLiteral("4420"), QStringLiteral("once"));
        {
            MessageBoxWatch boxes(QStringLiteral("cmdYes"));
            f.screen.click("cmdSentMsg");
        }
        // After a timeout no code is shown, and server 1 got no send.
        QCOMPARE(f.screen.text("lblSMSStatusMessage"), QStringLiteral("SMS Failed "));
        QCOMPARE(provider.hits(QStringLiteral("sms_send"), 1), 0);

        // The first address is unreachable, so no connection was made and nothing can have
        // arrived; the send moves on to server 1.
        f.state.SmsSendUrls = {LocalProvider::deadUrl(QStringLiteral("/norvel/sms_send")),
                               provider.url(1, QStringLiteral("/norvel/sms_send"))};
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        f.screen.click("cmdSentMsg");
        QCOMPARE(f.screen.text("lblSMSStatusMessage"), QStringLiteral("SMS Sent Successfully"));
        QCOMPARE(provider.hits(QStringLiteral("sms_send"), 1), 1);
    }
};

// QV_TEST_MAIN gives the process its own home folders and application, then runs the slots in
// declaration order.
QV_TEST_MAIN(TestAccountServices)
#include "tst_account_services.moc"
