#pragma once

#include <QApplication>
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
