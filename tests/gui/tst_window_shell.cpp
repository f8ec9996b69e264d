#include "core/activity_log.h"
#include "core/process_state.h"
#include "launcher/launcher_window.h"
#include "shell/main_window.h"
#include "shell/outline_drag.h"
#include "shell/picture_button.h"
#include "shell/tray_icon.h"
#include "support/test_home.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QTreeWidget>

struct ShellFixture {
    ProcessState state;
    QString debug = QStringLiteral("0");
    QTemporaryDir dir;
    ActivityLog log{dir.path(), debug};
    TimeZoneTable zones;
    Pelorin1 window{state, log, zones};

    int visibleTabs() const
    {
        int count = 0;
        for (QFrame *frame : window.fraTab)
            count += frame->isVisibleTo(&window) ? 1 : 0;
        return count;
    }
};

class TestWindowShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mainWindowLayout()
    {
        ShellFixture f;
        f.window.ArrangeTabs();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.window.size(), QSize(485, 602));
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Quorvane"));
        QVERIFY(f.window.windowFlags() & Qt::FramelessWindowHint);
        for (int i = 0; i < 7; ++i) {
            auto *frame = f.window.findChild<QFrame *>(QStringLiteral("fraTab(%1)").arg(i));
            QVERIFY(frame);
            QCOMPARE(frame->geometry(), QRect(11, 150, 459, 385));
        }
        QCOMPARE(f.visibleTabs(), 1);
        QVERIFY(f.window.fraTab[0]->isVisible());
        const QImage face = f.window.grab().toImage();
        QCOMPARE(face.pixelColor(0, 300), BorderlessWindow::FrameColor);
        QCOMPARE(face.pixelColor(face.width() - 1, 300), BorderlessWindow::FrameColor);
        for (const char *name :
             {"Picture40", "Picture41", "imgDialPad", "imgSMS", "imgContacts", "imgFunds", "imgHistory", "imgSettings"})
            QVERIFY2(!f.window.findChild<PictureButton *>(QLatin1String(name))->pixmap().isNull(), name);
    }

    void navigationSelectsOneTab()
    {
        ShellFixture f;
        f.window.ArrangeTabs();
        f.window.show();
        f.window.txtRechargeCoupon->setText(QStringLiteral("COUPON"));
        f.window.txtSrcAccount->setText(QStringLiteral("acc"));
        f.window.txtSrcPin->setText(QStringLiteral("1"));
        QTest::mouseClick(f.window.imgFunds, Qt::LeftButton);
        QCOMPARE(f.window.CurrentTab(), 4);
        QCOMPARE(f.visibleTabs(), 1);
        QVERIFY(f.window.txtRechargeCoupon->text().isEmpty() && f.window.txtSrcAccount->text().isEmpty() &&
                f.window.txtSrcPin->text().isEmpty());

        f.state.FaqContent = QStringLiteral("<p>Questions</p>");
        QTest::mouseClick(f.window.imgSettings, Qt::LeftButton);
        QCOMPARE(f.window.CurrentTab(), 6);
        QVERIFY(f.window.lblFAQ->isVisible() && !f.window.lblAboutText->isVisible() &&
                !f.window.lblCurVersion->isVisible());
        QVERIFY(f.window.lblFAQ->toPlainText().contains(QStringLiteral("Questions")));
        f.state.AppVersion = QStringLiteral("1.0.0");
        f.state.AboutContent = QStringLiteral("<b>About</b>");
        QTest::mouseClick(f.window.lblAboutUsClick, Qt::LeftButton);
        QVERIFY(f.window.lblAboutText->isVisible() && !f.window.lblFAQ->isVisible());
        QCOMPARE(f.window.lblCurVersion->text(), QStringLiteral("Version 1.0.0"));
        QCOMPARE(f.window.lblSettingHead->text(), QStringLiteral("About Us"));
        // Choosing Settings again, this time by its caption, shows the FAQ and hides the version line.
        QTest::mouseClick(f.window.lblSettingsC, Qt::LeftButton);
        QVERIFY(f.window.lblFAQ->isVisible() && !f.window.lblCurVersion->isVisible());
        QCOMPARE(f.window.lblSettingHead->text(), QStringLiteral("FAQ"));

        QTest::mouseClick(f.window.imgDialPad, Qt::LeftButton);
        QCOMPARE(f.window.CurrentTab(), 0);
        QCOMPARE(f.visibleTabs(), 1);
        f.window.SelectTab(9);
        QCOMPARE(f.window.CurrentTab(), 0);
    }

    void hoverLightsOneNavigationCaption()
    {
        ShellFixture f;
        f.state.LabelForeColor = QColor(10, 20, 30);
        f.window.SetFormObjects();
        const auto colourOf = [](QLabel *label) {
            return label->palette().color(QPalette::WindowText);
        };
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(f.window.imgSMS, &enter);
        QCOMPARE(colourOf(f.window.lblSMSC), QColor(10, 20, 30));
        QCOMPARE(colourOf(f.window.lblDialPadC), QColor(215, 215, 215));
        // Entering a caption lights that one and puts the others out.
        QApplication::sendEvent(f.window.lblHistoryC, &enter);
        QCOMPARE(colourOf(f.window.lblHistoryC), QColor(10, 20, 30));
        QCOMPARE(colourOf(f.window.lblSMSC), QColor(215, 215, 215));
        // The background puts every caption out.
        QApplication::sendEvent(f.window.Image1, &enter);
        for (QLabel *label : {f.window.lblDialPadC, f.window.lblSMSC, f.window.lblContactC, f.window.lblFundsC,
                              f.window.lblHistoryC, f.window.lblSettingsC})
            QCOMPARE(colourOf(label), QColor(215, 215, 215));
    }

    void outlineDragMovesOnRelease()
    {
        ShellFixture f;
        f.window.move(100, 100);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QPoint start = f.window.pos();
        OutlineDrag drag;
        drag.BeginOutlineDrag(&f.window, QPoint(500, 500));
        drag.TrackOutlineDrag(&f.window, QPoint(550, 530));
        QCOMPARE(f.window.pos(), start);
        QCOMPARE(drag.outline(), f.window.frameGeometry().translated(50, 30));
        drag.EndOutlineDrag(&f.window, QPoint(560, 540));
        QCOMPARE(f.window.pos(), start + QPoint(60, 40));
        // A move without a drag under way does nothing.
        drag.TrackOutlineDrag(&f.window, QPoint(0, 0));
        QCOMPARE(drag.outline().topLeft(), start + QPoint(50, 30));

        // Dragging by the balance label with the mouse does the same.
        const QPoint before = f.window.pos();
        QTest::mousePress(f.window.lblBalance, Qt::LeftButton, {}, QPoint(5, 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), f.window.lblBalance->mapToGlobal(QPointF(25, 15)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.window.lblBalance, &move);
        QCOMPARE(f.window.pos(), before);
        QTest::mouseRelease(f.window.lblBalance, Qt::LeftButton, {}, QPoint(25, 15));
        QCOMPARE(f.window.pos(), before + QPoint(20, 10));
    }

    void trayClickTogglesTheWindow()
    {
        ShellFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.window.tray()->handleClick();
        QTRY_VERIFY(f.window.isMinimized());
        f.window.tray()->handleClick();
        QTRY_VERIFY(!f.window.isMinimized());
        QVERIFY(f.window.isVisible());
    }

    void trayWithoutNotificationAreaLogs4031()
    {
        ShellFixture f;
        f.debug = QStringLiteral("1");
        f.log.LogAlways(QStringLiteral("start"));
        f.window.tray()->AddIcon(QStringLiteral("QUORVANE"));
        QFile file(f.log.dayFilePath(QDate::currentDate()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QVERIFY(f.window.tray()->isShown());
        else
            QVERIFY(text.contains(":Problem While Adding Tray Icon (4031), "));
    }

    void headerColoursComeAndGo()
    {
        ShellFixture f;
        f.window.installHeaderColours();
        QVERIFY(f.window.ListView1->header()->styleSheet().contains(QStringLiteral("rgb(191,191,191)")));
        f.window.ListView1->clear();
        f.window.ListView1->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("a")}));
        QVERIFY(f.window.ListView1->header()->styleSheet().contains(QStringLiteral("rgb(191,191,191)")));
        QSignalSpy unloaded(&f.window, &Pelorin1::unloaded);
        f.window.unload();
        QCOMPARE(unloaded.size(), 1);
        QVERIFY(f.window.ListView1->header()->styleSheet().isEmpty());
    }

    void launcherClosesFromItsCloseButton()
    {
        frmLauncher launcher;
        launcher.show();
        QVERIFY(QTest::qWaitForWindowExposed(&launcher));
        QCOMPARE(launcher.size(), QSize(363, 89));
        QCOMPARE(launcher.Label2->text(), QStringLiteral("Initializing installation of upgrade..."));
        QCOMPARE(launcher.grab().toImage().pixelColor(0, 0), BorderlessWindow::FrameColor);
        QTest::mouseClick(launcher.Picture40, Qt::LeftButton);
        QVERIFY(!launcher.isVisible());
    }
};

QV_TEST_MAIN(TestWindowShell)
#include "tst_window_shell.moc"
