#include "support/app_fixture.h"
#include "support/clipped_labels.h"
#include "support/test_home.h"

// The windows were placed in twips for other fonts: with the fonts of this system, at the scale the test runs
// at (CTest runs it at 1 and at 2), no text is cut.
class TestTextFits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTabShowsItsTextsWhole_data()
    {
        QTest::addColumn<int>("tab");
        for (int tab = 0; tab < 7; ++tab)
            QTest::addRow("tab %d", tab) << tab;
    }
    void everyTabShowsItsTextsWhole()
    {
        QFETCH(int, tab);
        AppFixture app;
        QCOMPARE(app.startUp(), AppLifecycle::Outcome::Running);
        QVERIFY(QTest::qWaitForWindowExposed(&app.window));
        app.window.setBalance(QStringLiteral("1234567.89"));
        app.window.showWelcome(QStringLiteral("1234567890"));
        app.window.SelectTab(tab);
        saveScreenshot(&app.window, QStringLiteral("main-tab-%1").arg(tab));
        const QStringList clipped = clippedLabels(&app.window);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
        const QStringList overlapping = overlappingControls(&app.window);
        QVERIFY2(overlapping.isEmpty(), qPrintable(overlapping.join(QStringLiteral(", "))));
    }
};

QV_TEST_MAIN(TestTextFits)
#include "tst_text_fits.moc"
