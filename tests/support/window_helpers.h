#pragma once

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// The top-level window with that object name, or null.
inline QWidget *findWindow(const QString &objectName)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == objectName && window->isVisible())
            return window;
    }
    return nullptr;
}

// Shows a main-window tab alone in a window as big as the tab.
inline void showTabAlone(QWidget &window, QWidget &tab)
{
    tab.move(0, 0);
    window.resize(tab.size());
    window.show();
    tab.show();
}

// Once the message box is up, lets the check look at it and then presses the named button.
inline void whenMessageBoxShows(const QString &button, std::function<void(QWidget *)> check = {})
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, check] {
        QWidget *box = findWindow(QStringLiteral("frmMessageBox"));
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        if (check)
            check(box);
        QTest::mouseClick(box->findChild<QPushButton *>(button), Qt::LeftButton);
    });
    poll->start();
}

// While alive, records the text of every message box that shows and dismisses it with the named button (a box
// of one button with that one).
class MessageBoxWatch {
public:
    explicit MessageBoxWatch(const QString &button = QStringLiteral("cmdYes"))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, button] {
            // A box answered and gone may leave its address to the next one: only boxes still there count as
            // seen.
            m_seen.removeIf([](const QPointer<QWidget> &seen) { return !seen || !seen->isVisible(); });
            QWidget *box = findWindow(QStringLiteral("frmMessageBox"));
            if (!box || m_seen.contains(box))
                return;
            m_seen << box;
            shown << box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
            auto *pressed = box->findChild<QPushButton *>(button);
            if (!pressed || !pressed->isVisible())
                pressed = box->findChild<QPushButton *>(QStringLiteral("cmdYes"));
            QTest::mouseClick(pressed, Qt::LeftButton);
        });
        m_poll.start();
    }

    QStringList shown;

private:
    QTimer m_poll;
    QList<QPointer<QWidget>> m_seen;
};
