#include "support/app_fixture.h"
#include "support/test_home.h"

#include <QLabel>

namespace {

// Every label the user can see on the window whose text is cut: wider or taller than the label, or the label
// reaching out of its container.
QStringList clippedLabels(QWidget *window)
{
    QStringList clipped;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        const QRect room = label->contentsRect();
        const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                           : metrics.horizontalAdvance(label->text()) > room.width() ||
                                                 metrics.height() > room.height();
        const bool outside = !label->parentWidget()->rect().contains(label->geometry());
        if (cut || outside)
            clipped << label->objectName() + QStringLiteral(" \"") + label->text() + QLatin1Char('"');
    }
    return clipped;
}

} // namespace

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
        const QStringList clipped = clippedLabels(&app.window);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
    }
};

QV_TEST_MAIN(TestTextFits)
#include "tst_text_fits.moc"
