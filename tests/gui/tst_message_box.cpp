/*
 * Checks AppMessageBox, the program's modal box, and the splash window's frame and animation.
 * AppMessageBox returns only after a button is pressed, so every box test arms whenMessageBoxShows
 * or its own timer first. That code inspects the box and presses cmdYes or cmdNo by object name,
 * and the Yes or No returned is compared afterwards. The cases cover placement over shown and
 * hidden owners, captions with their & shortcut prefix, answers by keyboard with the focus handed
 * back, plain-text display, timers running during the wait, and which frames the splash animation
 * shows.
 */
#include "chrome/borderless_window.h"
#include "chrome/message_box.h"
#include "chrome/splash_window.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>

class TestMessageBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void singleButtonIsCentredAndAnswersYes()
    {
        QWidget owner;
        owner.setGeometry(100, 100, 600, 400);
        owner.show();
        bool ownerWasDisabled = false;
        // Runs while AppMessageBox waits for its answer; it records whether the owner is disabled
        // at that point, checks the box and presses cmdYes.
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&](QWidget *box) {
            ownerWasDisabled = !owner.isEnabled();
            auto *yes = box->findChild<QPushButton *>(QStringLiteral("cmdYes"));
            // The Ok caption is shown with an & in front, which makes O its keyboard shortcut.
            QCOMPARE(yes->text(), QStringLiteral("&Ok"));
            // Centred: a box 300 wide with an 80-wide button puts the button at x 110.
            QCOMPARE(yes->x(), (box->width() - yes->width()) / 2);
            QVERIFY(!box->findChild<QPushButton *>(QStringLiteral("cmdNo"))->isVisible());
            QCOMPARE(box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text(), QStringLiteral("Notice"));
            QCOMPARE(box->windowTitle(), QStringLiteral("Quorvane"));
            QCOMPARE(box->geometry().center(), owner.geometry().center());
        });
        QCOMPARE(AppMessageBox(QStringLiteral("Notice"), &owner, true, QStringLiteral("Ok")), QStringLiteral("Yes"));
        // The owner is disabled only while the box is up; it is enabled again when the call
        // returns, and the box is gone by then.
        QVERIFY(ownerWasDisabled);
        QVERIFY(owner.isEnabled());
        QVERIFY(!findWindow(QStringLiteral("frmMessageBox")));
    }

    void twoButtonsAnswerByPosition_data()
    {
        QTest::addColumn<QString>("yesCaption");
        QTest::addColumn<QString>("noCaption");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shownNo");
        const auto t = [](const char *text) {
            return QString::fromLatin1(text);
        };
        // Empty captions give the default &No, and an own caption gets the & prefix too. The
        // answer follows the button's position, not its words: cmdNo answers No even when it is
        // captioned Exit.
        QTest::newRow("default captions, No") << QString() << QString() << t("cmdNo") << t("No") << t("&No");
        QTest::newRow("default captions, Yes") << QString() << QString() << t("cmdYes") << t("Yes") << t("&No");
        QTest::newRow("own captions, right button") << t("Retry") << t("Exit") << t("cmdNo") << t("No") << t("&Exit");
    }
    void twoButtonsAnswerByPosition()
    {
        QFETCH(QString, yesCaption);
        QFETCH(QString, noCaption);
        QFETCH(QString, press);
        QFETCH(QString, answer);
        QFETCH(QString, shownNo);
        QString shown;
        whenMessageBoxShows(
            press, [&shown](QWidget *box) { shown = box->findChild<QPushButton *>(QStringLiteral("cmdNo"))->text(); });
        // No owner, and false for a two-button question; the captions pass through as given, empty
        // ones included.
        QCOMPARE(AppMessageBox(QStringLiteral("Question?"), nullptr, false, yesCaption, noCaption), answer);
        QCOMPARE(shown, shownNo);
    }

    // The keyboard alone answers the box: the box has the focus as it shows, the keys go where a keyboard sends
    // them (the focused control), and the owner's focused control has it back afterwards.
    void keysAnswerTheBox_data()
    {
        QTest::addColumn<bool>("singleButton");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("answer");
        QTest::newRow("notice, Enter") << true << QList<int>{Qt::Key_Return} << QStringLiteral("Yes");
        QTest::newRow("notice, keypad Enter") << true << QList<int>{Qt::Key_Enter} << QStringLiteral("Yes");
        QTest::newRow("notice, Escape") << true << QList<int>{Qt::Key_Escape} << QStringLiteral("Yes");
        QTest::newRow("question, Enter") << false << QList<int>{Qt::Key_Return} << QStringLiteral("Yes");
        QTest::newRow("question, Escape") << false << QList<int>{Qt::Key_Escape} << QStringLiteral("No");
        // Tab moves the focus from cmdYes to cmdNo, so Enter or Space then answers No. Escape
        // answers No on a question but Yes on a notice, which has only the one button.
        QTest::newRow("question, Tab and Enter")
            << false << QList<int>{Qt::Key_Tab, Qt::Key_Return} << QStringLiteral("No");
        QTest::newRow("question, Tab and Space")
            << false << QList<int>{Qt::Key_Tab, Qt::Key_Space} << QStringLiteral("No");
    }
    void keysAnswerTheBox()
    {
        QFETCH(bool, singleButton);
        QFETCH(QList<int>, keys);
        QFETCH(QString, answer);
        QWidget owner;
        owner.setGeometry(100, 100, 600, 400);
        auto *first = new QLineEdit(&owner);
        auto *second = new QLineEdit(&owner);
        second->move(0, 40);
        owner.show();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        // The second edit, not the first, has the focus before the box, so getting it back
        // afterwards cannot be chance.
        second->setFocus();
        QVERIFY(QTest::qWaitFor([second] { return second->hasFocus(); }));
        QString focusedAsItShowed;
        // A polling timer answers the box, since AppMessageBox returns only once a button is
        // pressed; it is parented to the test object.
        auto *poll = new QTimer(this);
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, poll, [poll, keys, &focusedAsItShowed] {
            QWidget *box = findWindow(QStringLiteral("frmMessageBox"));
            // Waits until the box exists and some widget holds the focus, checking every 10 ms.
            if (!box || !QApplication::focusWidget())
                return;
            // Stops and deletes itself first so that the keys are sent only once.
            poll->stop();
            poll->deleteLater();
            focusedAsItShowed = QApplication::focusWidget()->objectName();
            for (const int key : keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        });
        poll->start();
        QCOMPARE(AppMessageBox(QStringLiteral("Notice"), &owner, singleButton), answer);
        QCOMPARE(focusedAsItShowed, QStringLiteral("cmdYes"));
        QVERIFY(QTest::qWaitFor([second] { return second->hasFocus(); }));
        QVERIFY(!first->hasFocus());
    }

    // A price or an error page from the provider is shown as it stands, tags and all.
    void providerTextStaysText()
    {
        const QString message = QStringLiteral("This SMS will cost $<b>0.05</b><img src=x>.");
        // Starts at AutoText so that the check fails if the handler never ran.
        Qt::TextFormat format = Qt::AutoText;
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&format](QWidget *box) {
            format = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->textFormat();
        });
        AppMessageBox(message, nullptr);
        QCOMPARE(format, Qt::PlainText);
    }

    // A start-up failure shows the box over a main window that was never shown.
    void centredOverAHiddenOwner()
    {
        // Never shown; the box still centres on the geometry set here.
        QWidget owner;
        owner.setGeometry(300, 200, 480, 600);
        QPoint centre;
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&centre](QWidget *box) { centre = box->geometry().center(); });
        AppMessageBox(QStringLiteral("Error loading configuration (4021)"), &owner, true, QStringLiteral("Ok"));
        QCOMPARE(centre, owner.geometry().center());
    }

    void timersKeepRunningWhileTheBoxWaits()
    {
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(5);
        // It has no parent and deletes itself after firing.
        auto *press = new QTimer;
        press->setSingleShot(true);
        connect(press, &QTimer::timeout, press, [press] {
            press->deleteLater();
            // Armed 100 ms after AppMessageBox starts waiting, so the box stays up at least that
            // long. A 5 ms timer would fire about 20 times in that span, and more than 5 ticks
            // shows that timers kept running meanwhile.
            whenMessageBoxShows(QStringLiteral("cmdYes"));
        });
        press->start(100);
        AppMessageBox(QStringLiteral("Wait"), nullptr);
        QVERIFY(ticks > 5);
    }

    void framesAreDrawnAndTheSplashAnimates()
    {
        frmSplash splash;
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // The splash is a fixed 278 by 82, with its corner pixels in the frame colour and the
        // pixel two rows down from the top middle white.
        QCOMPARE(splash.size(), QSize(278, 82));
        QCOMPARE(splash.Label1->text(), QStringLiteral("Loading Please Wait ...."));
        const QImage face = splash.grab().toImage();
        QCOMPARE(face.pixelColor(0, 0), BorderlessWindow::FrameColor);
        QCOMPARE(face.pixelColor(face.width() - 1, face.height() - 1), BorderlessWindow::FrameColor);
        QCOMPARE(face.pixelColor(face.width() / 2, 2), QColor(Qt::white));
        // Over a few cycles the animation shows every frame from the 2nd to the 12th of the picture, and no other.
        QMovie picture(QStringLiteral(":/assets/wait30.gif"));
        picture.setCacheMode(QMovie::CacheAll);
        QList<QImage> frames;
        // Collects each frame once. The loop ends when the movie has no next frame, or when it
        // wraps to a frame number already collected, such as 0 after the last frame.
        for (bool more = picture.jumpToFrame(0); more && frames.size() <= picture.currentFrameNumber();
             more = picture.jumpToNextFrame())
            frames << picture.currentImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(frames.size() >= 12, qPrintable(QString::number(frames.size())));
        QSet<int> shown;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            const QImage now = splash.AnimatedGif1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            // indexOf gives -1 for an image that matches no frame, which would put -1 in the set
            // and fail the comparison.
            shown << static_cast<int>(frames.indexOf(now));
            QTest::qWait(5);
        }
        QSet<int> expected;
        for (int frame = 1; frame <= 11; ++frame)
            expected << frame;
        QCOMPARE(shown, expected);
    }
};

QV_TEST_MAIN(TestMessageBox)
#include "tst_message_box.moc"
