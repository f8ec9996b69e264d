/*
 * Tests the main window's shell: lazily built tabs and their layout, tab selection by mouse and
 * keyboard, caption hover colours, window dragging, tray toggling, escaping of notification text,
 * link handling in the FAQ and About panes, header colours and the launcher window. Most tests
 * build a fresh ShellFixture, which wires a Pelorin1 window to its own process state, time zone
 * table and activity log in a temporary directory, so no state passes between tests. LinkRecorder
 * takes over the desktop URL handlers for the test's lifetime, so link clicks are recorded rather
 * than opened. The notification test keeps one NotificationServer in a member across its data
 * rows.
 */
#include "chrome/outline_drag.h"
#include "chrome/picture_button.h"
#include "core/activity_log.h"
#include "core/process_state.h"
#include "launcher/launcher_window.h"
#include "shell/desktop_notifications.h"
#include "shell/main_window.h"
#include "shell/tray_icon.h"
#include "support/main_screen.h"
#include "support/notification_server.h"
#include "support/test_home.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QWindow>

// Stands in for the user's browser: the desktop hands it the links the program opens.
class LinkRecorder : public QObject {
    Q_OBJECT

public:
    // Registers this object's open slot, by name, as the desktop handler for each listed scheme,
    // including schemes that must not open, so a link wrongly passed to the desktop still shows up
    // in opened.
    LinkRecorder()
    {
        for (const char *scheme : {"http", "https", "file", "ftp", "javascript"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Unregisters every scheme the constructor took, so no handler points at this object after it
    // is destroyed.
    ~LinkRecorder() override
    {
        for (const char *scheme : {"http", "https", "file", "ftp", "javascript"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // Each URL handed to the desktop while the recorder lives, in order; callers clear it when
    // they need a fresh count.
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// Members are initialised in declaration order, so dir and debug must stay above log, and state,
// log and zones above window, because each initialiser reads the ones before it.
struct ShellFixture {
    ProcessState state;
    QString debug = QStringLiteral("0");
    QTemporaryDir dir;
    ActivityLog log{dir.path(), debug};
    TimeZoneTable zones;
    // Constructed but not shown; each test decides whether to show it, arrange its tabs or set up
    // its form objects first.
    Pelorin1 window{state, log, zones};

    Screen screen{window};

    // Tabs are built when first shown; those not built yet do not count.
    int visibleTabs() const
    {
        // Checks each of the seven tab indexes 0 to 6; a frame that has not been built yet adds
        // nothing.
        int count = 0;
        for (int i = 0; i < 7; ++i) {
            const auto *frame = window.findChild<QFrame *>(QStringLiteral("fraTab(%1)").arg(i));
            // isVisibleTo measures visibility relative to the window, so the count is meaningful
            // even before the window itself is shown.
            count += frame && frame->isVisibleTo(&window) ? 1 : 0;
        }
        return count;
    }
};

// Each test slot builds its own window or fixture; only the notification server lives across
// slots.
class TestWindowShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A caller's name goes to the desktop as text: notification services read the body as markup.
    void notificationTextsStayText_data()
    {
        // Each row pairs a caller name with the exact body the notification service must receive.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("body");
        QTest::newRow("link") << QStringLiteral("<a href=x>y</a>") << QStringLiteral("&lt;a href=x&gt;y&lt;/a&gt;");
        QTest::newRow("bold") << QStringLiteral("<b>Ann</b>") << QStringLiteral("&lt;b&gt;Ann&lt;/b&gt;");
        QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry") << QStringLiteral("Tom &amp; Jerry");
        // A name with no markup characters must reach the service unchanged.
        QTest::newRow("plain") << QStringLiteral("Ann 5215512345678") << QStringLiteral("Ann 5215512345678");
    }
    void notificationTextsStayText()
    {
        QFETCH(QString, name);
        QFETCH(QString, body);
        // One service for the rows: the program's session bus is the first it finds.
        if (!m_notificationServer) {
            // Created on the first row and kept, so later rows reuse the server that is already
            // registered.
            m_notificationServer = std::make_unique<NotificationServer>();
            QVERIFY(m_notificationServer->start());
        }
        // Cleared for each row so the size check below counts only this row's notification.
        m_notificationServer->shown.clear();
        DesktopNotifications notifications;
        notifications.show(QStringLiteral("incoming"), QStringLiteral("Incoming call"), name);
        // Delivery over the bus is asynchronous, so QTRY_COMPARE polls until the notification
        // arrives or the timeout expires.
        QTRY_COMPARE(m_notificationServer->shown.size(), 1);
        QCOMPARE(m_notificationServer->shown.first().summary, QStringLiteral("Incoming call"));
        QCOMPARE(m_notificationServer->shown.first().body, body);
    }

    void mainWindowLayout()
    {
        ShellFixture f;
        // Tabs are arranged before showing, so the geometry checks below see the final layout.
        f.window.ArrangeTabs();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.window.size(), QSize(485, 602));
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Quorvane"));
        QVERIFY(f.window.windowFlags() & Qt::FramelessWindowHint);
        // Only the dial pad exists before the user goes anywhere; each tab takes its place when first chosen.
        QVERIFY(f.screen.shown("fraTab(0)"));
        for (int i = 1; i < 7; ++i)
            QVERIFY(!f.window.findChild<QFrame *>(QStringLiteral("fraTab(%1)").arg(i)));
        // Visits tabs 1 to 6, so each is built by its first selection, and ends on 0 so the dial
        // pad is the last tab shown.
        for (int i : {1, 2, 3, 4, 5, 6, 0}) {
            f.window.SelectTab(i);
            auto *frame = f.window.findChild<QFrame *>(QStringLiteral("fraTab(%1)").arg(i));
            QVERIFY(frame);
            // Every tab frame occupies the same rectangle, and exactly one tab is visible after
            // each selection.
            QCOMPARE(frame->geometry(), QRect(11, 150, 459, 385));
            QCOMPARE(f.visibleTabs(), 1);
            QVERIFY(frame->isVisible());
        }
        const QImage face = f.window.grab().toImage();
        // Pixels at the left and right edges, at height 300, show the frame colour drawn by the
        // borderless window.
        QCOMPARE(face.pixelColor(0, 300), BorderlessWindow::FrameColor);
        QCOMPARE(face.pixelColor(face.width() - 1, 300), BorderlessWindow::FrameColor);
        // Every navigation picture and both Picture40 and Picture41 must have loaded a pixmap.
        for (const char *name :
             {"Picture40", "Picture41", "imgDialPad", "imgSMS", "imgContacts", "imgFunds", "imgHistory", "imgSettings"})
            QVERIFY2(!f.window.findChild<PictureButton *>(QLatin1String(name))->pixmap().isNull(), name);
    }

    void navigationSelectsOneTab()
    {
        ShellFixture f;
        f.window.ArrangeTabs();
        f.window.show();
        // What was typed on Add Funds is gone when the user comes back to it.
        f.screen.click("imgFunds");
        f.screen.control<QLineEdit>("txtRechargeCoupon")->setText(QStringLiteral("COUPON"));
        f.screen.control<QLineEdit>("txtSrcAccount")->setText(QStringLiteral("acc"));
        f.screen.control<QLineEdit>("txtSrcPin")->setText(QStringLiteral("1"));
        f.screen.click("imgDialPad");
        f.screen.click("imgFunds");
        // Add Funds is tab 4; coming back to it clears the coupon, account and PIN boxes.
        QCOMPARE(f.window.CurrentTab(), 4);
        QCOMPARE(f.visibleTabs(), 1);
        QVERIFY(f.screen.control<QLineEdit>("txtRechargeCoupon")->text().isEmpty() &&
                f.screen.control<QLineEdit>("txtSrcAccount")->text().isEmpty() &&
                f.screen.control<QLineEdit>("txtSrcPin")->text().isEmpty());

        // The FAQ content is set before Settings is chosen, so the tab shows it when it is built.
        f.state.FaqContent = QStringLiteral("<p>Questions</p>");
        f.screen.click("imgSettings");
        QCOMPARE(f.window.CurrentTab(), 6);
        QVERIFY(f.screen.control<QTextBrowser>("lblFAQ")->isVisible() &&
                !f.screen.control<QTextBrowser>("lblAboutText")->isVisible() &&
                !f.screen.label("lblCurVersion")->isVisible());
        QVERIFY(f.screen.control<QTextBrowser>("lblFAQ")->toPlainText().contains(QStringLiteral("Questions")));
        // Version and About content are set before the About link is clicked; the version line
        // reads "Version 1.0.0".
        f.state.AppVersion = QStringLiteral("1.0.0");
        f.state.AboutContent = QStringLiteral("<b>About</b>");
        f.screen.click("lblAboutUsClick");
        QVERIFY(f.screen.control<QTextBrowser>("lblAboutText")->isVisible() &&
                !f.screen.control<QTextBrowser>("lblFAQ")->isVisible());
        QCOMPARE(f.screen.label("lblCurVersion")->text(), QStringLiteral("Version 1.0.0"));
        QCOMPARE(f.screen.label("lblSettingHead")->text(), QStringLiteral("About Us"));
        // Choosing Settings again, this time by its caption, shows the FAQ and hides the version line.
        f.screen.click("lblSettingsC");
        QVERIFY(f.screen.control<QTextBrowser>("lblFAQ")->isVisible() && !f.screen.label("lblCurVersion")->isVisible());
        QCOMPARE(f.screen.label("lblSettingHead")->text(), QStringLiteral("FAQ"));

        f.screen.click("imgDialPad");
        QCOMPARE(f.window.CurrentTab(), 0);
        QCOMPARE(f.visibleTabs(), 1);
        // Index 9 is outside 0 to 6, and selecting it leaves the current tab at 0.
        f.window.SelectTab(9);
        QCOMPARE(f.window.CurrentTab(), 0);
    }

    void hoverLightsOneNavigationCaption()
    {
        ShellFixture f;
        // Set before SetFormObjects, so the highlight colour the captions use comes from this
        // state value.
        f.state.LabelForeColor = QColor(10, 20, 30);
        f.window.SetFormObjects();
        const auto colourOf = [](QLabel *label) {
            return label->palette().color(QPalette::WindowText);
        };
        // One Enter event is reused for all three sends; 215, 215, 215 is the unlit caption
        // colour.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(f.screen.control("imgSMS"), &enter);
        QCOMPARE(colourOf(f.screen.label("lblSMSC")), QColor(10, 20, 30));
        QCOMPARE(colourOf(f.screen.label("lblDialPadC")), QColor(215, 215, 215));
        // Entering a caption lights that one and puts the others out.
        QApplication::sendEvent(f.screen.control("lblHistoryC"), &enter);
        QCOMPARE(colourOf(f.screen.label("lblHistoryC")), QColor(10, 20, 30));
        QCOMPARE(colourOf(f.screen.label("lblSMSC")), QColor(215, 215, 215));
        // The background puts every caption out.
        QApplication::sendEvent(f.screen.control("Image1"), &enter);
        for (const char *caption :
             {"lblDialPadC", "lblSMSC", "lblContactC", "lblFundsC", "lblHistoryC", "lblSettingsC"})
            QCOMPARE(colourOf(f.screen.label(caption)), QColor(215, 215, 215));
    }

    void outlineDragMovesOnRelease()
    {
        ShellFixture f;
        f.window.move(100, 100);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QPoint start = f.window.pos();
        OutlineDrag drag;
        // Drag begins at (500, 500); tracking to (550, 530) moves only the outline, by (50, 30),
        // while the window stays where it was.
        drag.BeginOutlineDrag(&f.window, QPoint(500, 500));
        drag.TrackOutlineDrag(&f.window, QPoint(550, 530));
        QCOMPARE(f.window.pos(), start);
        QCOMPARE(drag.outline(), f.window.frameGeometry().translated(50, 30));
        // The release at (560, 540) moves the window by its offset from the start, (60, 40), not
        // by the last tracked offset.
        drag.EndOutlineDrag(&f.window, QPoint(560, 540));
        QCOMPARE(f.window.pos(), start + QPoint(60, 40));
        // A move without a drag under way does nothing.
        drag.TrackOutlineDrag(&f.window, QPoint(0, 0));
        // After the drag has ended, the outline keeps its last tracked position, (50, 30) from the
        // start.
        QCOMPARE(drag.outline().topLeft(), start + QPoint(50, 30));

        // Dragging by the balance label with the mouse does the same.
        const QPoint before = f.window.pos();
        // Press at (5, 5), move to (25, 15) and release there: the window moves by (20, 10), and
        // only on release.
        QTest::mousePress(f.screen.control("lblBalance"), Qt::LeftButton, {}, QPoint(5, 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 15),
                         f.screen.control("lblBalance")->mapToGlobal(QPointF(25, 15)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(f.screen.control("lblBalance"), &move);
        QCOMPARE(f.window.pos(), before);
        QTest::mouseRelease(f.screen.control("lblBalance"), Qt::LeftButton, {}, QPoint(25, 15));
        QCOMPARE(f.window.pos(), before + QPoint(20, 10));
    }

    // Where the program may not place its windows, a press on a drag area asks the compositor to move the
    // window, and no outline is drawn; elsewhere the outline method stays.
    void onWaylandTheCompositorMovesTheWindow()
    {
        // Both Wayland platform names choose the System method; xcb and offscreen keep the Outline
        // method.
        QCOMPARE(OutlineDrag::methodFor(QStringLiteral("wayland")), OutlineDrag::Method::System);
        QCOMPARE(OutlineDrag::methodFor(QStringLiteral("wayland-egl")), OutlineDrag::Method::System);
        QCOMPARE(OutlineDrag::methodFor(QStringLiteral("xcb")), OutlineDrag::Method::Outline);
        QCOMPARE(OutlineDrag::methodFor(QStringLiteral("offscreen")), OutlineDrag::Method::Outline);
        QWidget window;
        auto *handle = new QLabel(QStringLiteral("drag me"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        OutlineDrag drag;
        QList<QWindow *> asked;
        drag.setMethod(OutlineDrag::Method::System);
        // Replaces the compositor request with a recorder that reports success, so the test needs
        // no Wayland session.
        drag.setSystemMove([&asked](QWindow *moved) {
            asked << moved;
            return true;
        });
        drag.attach(handle);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(asked, QList<QWindow *>{window.windowHandle()});
        // With the System method, a press asks the compositor once and starts no outline drag of
        // its own.
        QVERIFY(!drag.isDragging());
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(25, 15));
        // The recorder never moves the window, so its position stays unchanged through the
        // release.
        QCOMPARE(window.pos(), start);
        // The right button moves nothing.
        QTest::mousePress(handle, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(asked.size(), 1);
    }

    void trayClickTogglesTheWindow()
    {
        ShellFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // The first click minimises and the second restores; QTRY_VERIFY polls because the window
        // state can change asynchronously.
        f.window.tray()->handleClick();
        QTRY_VERIFY(f.window.isMinimized());
        f.window.tray()->handleClick();
        QTRY_VERIFY(!f.window.isMinimized());
        QVERIFY(f.window.isVisible());
    }

    // The FAQ and About panes stay on their page: web links go to the user's browser, others nowhere.
    void paneLinksOpenInTheBrowser_data()
    {
        // Only http and https rows expect the link to reach the browser; every other row expects
        // nothing opened.
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << QStringLiteral("http://example.invalid/help") << true;
        QTest::newRow("https") << QStringLiteral("https://example.invalid/help") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("relative") << QStringLiteral("help.html") << false;
        QTest::newRow("other scheme") << QStringLiteral("ftp://example.invalid/x") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    }
    void paneLinksOpenInTheBrowser()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        LinkRecorder browser;
        ShellFixture f;
        // The same link is put into both panes, so one row checks the FAQ and the About pane
        // alike.
        f.state.FaqContent = QStringLiteral("<p>Questions <a href=\"%1\">here</a></p>").arg(link);
        f.state.AboutContent = f.state.FaqContent;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.screen.click("imgSettings");
        // Each pair is the clickable label that chooses a pane and the text browser that pane
        // shows.
        for (const auto &[choice, pane] : {std::pair{"lblFAQClick", "lblFAQ"}, {"lblAboutUsClick", "lblAboutText"}}) {
            f.screen.click(choice);
            browser.opened.clear();
            auto *browserPane = f.screen.control<QTextBrowser>(pane);
            // The pane's HTML is recorded first, so the comparison after the click proves the pane
            // did not navigate away.
            const QString before = browserPane->toHtml();
            // A click on the link, where the pane draws it.
            const QTextCursor word = browserPane->document()->find(QStringLiteral("here"));
            QVERIFY(!word.isNull());
            QTextCursor middle(browserPane->document());
            // Places the cursor two characters into "here", so the click lands inside the link
            // rather than on its edge.
            middle.setPosition(word.selectionStart() + 2);
            const QPoint at = browserPane->cursorRect(middle).center();
            QTest::mouseClick(browserPane->viewport(), Qt::LeftButton, {}, at);
            // Gives the pane 50 ms to handle the click before its HTML and the recorder are
            // checked.
            QTest::qWait(50);
            QCOMPARE(browserPane->toHtml(), before);
            QCOMPARE(browser.opened, opened ? QList<QUrl>{QUrl(link)} : QList<QUrl>());
        }
        // Today's log must contain "Link not opened" exactly when the row's link was refused; both
        // panes write to the same file.
        QFile file(f.log.dayFilePath(QDate::currentDate()));
        const bool logged = file.open(QIODevice::ReadOnly) && file.readAll().contains("Link not opened");
        QCOMPARE(logged, !opened);
    }

    // The keyboard alone goes from tab to tab, in the order the pictures stand, and lands in the tab.
    void keysStepThroughTheTabs()
    {
        ShellFixture f;
        f.window.show();
        // Keys go to the focus widget, which exists only in the active window, so this waits for
        // activation rather than exposure.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.screen.box()->setFocus();
        QList<int> forward;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            forward << f.window.CurrentTab();
            QVERIFY2(QApplication::focusWidget() && f.window.isAncestorOf(QApplication::focusWidget()),
                     "the focus stays in the window");
        }
        // Ctrl+Tab follows the picture order 2, 1, 4, 3, 6, 0 and wraps from 6 back to 0.
        QCOMPARE(forward, (QList<int>{2, 1, 4, 3, 6, 0}));
        // From 0, Ctrl+PageUp steps back to 6; Ctrl+Shift+Backtab from 6 goes to 3; Ctrl+PageDown
        // from 3 returns to 6.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(f.window.CurrentTab(), 6);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.window.CurrentTab(), 3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(f.window.CurrentTab(), 6);
        // On the SMS tab the number box has the focus, on the Add Funds tab the coupon box: ready for typing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        // Ctrl+Tab from 6 goes to 0, then to 2, the SMS tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(f.window.CurrentTab(), 2);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtPhoneNumber"));
        // Four steps from 2 reach 1, 4, 3 and 6; the two Ctrl+PageUp presses go back to 3 and then
        // to 4, Add Funds.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(f.window.CurrentTab(), 4);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtRechargeCoupon"));
    }

    // The Settings tab's links take the focus with Tab and open with Enter or Space.
    void settingsLinksWorkFromTheKeyboard()
    {
        ShellFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.window.SelectTab(6);
        auto *about = f.screen.control<ClickableLabel>("lblAboutUsClick");
        // TabFocusReason makes the focus look as if it came from the keyboard, which is when the
        // link draws its underline.
        about->setFocus(Qt::TabFocusReason);
        QVERIFY(about->hasFocus());
        QVERIFY(about->font().underline());
        QTest::keyClick(about, Qt::Key_Return);
        QCOMPARE(f.screen.label("lblSettingHead")->text(), QStringLiteral("About Us"));
        auto *faq = f.screen.control<ClickableLabel>("lblFAQClick");
        // Shift+Backtab moves the focus back to the FAQ link, and About loses its underline.
        QTest::keyClick(about, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(faq->hasFocus());
        QVERIFY(!about->font().underline());
        QTest::keyClick(faq, Qt::Key_Space);
        QCOMPARE(f.screen.label("lblSettingHead")->text(), QStringLiteral("FAQ"));
    }

    void trayWithoutNotificationAreaLogs4031()
    {
        ShellFixture f;
        // Debug is turned on before the tray icon is added, so the failure line can reach the log.
        f.debug = QStringLiteral("1");
        // Writes one line first, so today's file exists and can be opened in both branches below.
        f.log.LogAlways(QStringLiteral("start"));
        f.window.tray()->AddIcon(QStringLiteral("QUORVANE"));
        QFile file(f.log.dayFilePath(QDate::currentDate()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // With a system tray the icon must be shown; without one, the 4031 line must be in the
        // log.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QVERIFY(f.window.tray()->isShown());
        else
            QVERIFY(text.contains(":Problem While Adding Tray Icon (4031), "));
    }

    void headerColoursComeAndGo()
    {
        ShellFixture f;
        // Installed before the window is shown and tab 3 is built, so ListView1's header gets the
        // colours when it is created.
        f.window.installHeaderColours();
        f.window.show();
        f.window.SelectTab(3);
        QVERIFY(f.screen.control<QTreeWidget>("ListView1")
                    ->header()
                    ->styleSheet()
                    .contains(QStringLiteral("rgb(191,191,191)")));
        // The colour survives clearing the list and adding an item back.
        f.screen.control<QTreeWidget>("ListView1")->clear();
        f.screen.control<QTreeWidget>("ListView1")->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("a")}));
        QVERIFY(f.screen.control<QTreeWidget>("ListView1")
                    ->header()
                    ->styleSheet()
                    .contains(QStringLiteral("rgb(191,191,191)")));
        QSignalSpy unloaded(&f.window, &Pelorin1::unloaded);
        // unload emits unloaded exactly once and leaves the header with an empty style sheet.
        f.window.unload();
        QCOMPARE(unloaded.size(), 1);
        QVERIFY(f.screen.control<QTreeWidget>("ListView1")->header()->styleSheet().isEmpty());
    }

    void launcherClosesFromItsCloseButton()
    {
        frmLauncher launcher;
        launcher.show();
        QVERIFY(QTest::qWaitForWindowExposed(&launcher));
        // The launcher has a fixed size of 363 by 89, and its top-left pixel shows the frame
        // colour.
        QCOMPARE(launcher.size(), QSize(363, 89));
        QCOMPARE(launcher.Label2->text(), QStringLiteral("Initializing installation of upgrade..."));
        QCOMPARE(launcher.grab().toImage().pixelColor(0, 0), BorderlessWindow::FrameColor);
        // Clicking Picture40 hides the launcher.
        QTest::mouseClick(launcher.Picture40, Qt::LeftButton);
        QVERIFY(!launcher.isVisible());
    }

private:
    // Created on the first notification row and destroyed with the test object.
    std::unique_ptr<NotificationServer> m_notificationServer;
};

QV_TEST_MAIN(TestWindowShell)
#include "tst_window_shell.moc"
