/*
 * Builds the "Find Local Agents" tool window from twip rectangles and fetches the agents listing
 * through a WindowRequest, which is given the wait animation to show while busy. The country label
 * and box stay hidden. The listing box is shown only once text has arrived. event() lets the
 * request handle an event first, before the window's own handling.
 */
#include "agents_window.h"

#include "chrome/fit_text.h"
#include "chrome/form_helpers.h"
#include "chrome/outline_drag.h"
#include "chrome/wait_animation.h"
#include "core/process_state.h"
#include "services/local_agents.h"

#include <QComboBox>
#include <QPlainTextEdit>

frmFindAgents::frmFindAgents(LocalAgentsService &service, const ProcessState &state, QWidget *parent)
    : BorderlessWindow(QStringLiteral("frmFindAgents"), 6375, 5160, parent, Qt::Tool)
    , m_service(service)
    , m_state(state)
    , m_drag(new OutlineDrag(this))
    , m_request(*this, state)
{
    setWindowTitle(QStringLiteral("Find Local Agents"));
    Picture3 = makeLogo(this, "Picture3", QRect(120, 120, 1455, 495));
    Picture1 = new PictureButton(QStringLiteral("Picture1"), QStringLiteral(":/assets/minimize.svg"),
                                 QRect(5160, 0, 590, 320), this);
    Picture2 = new PictureButton(QStringLiteral("Picture2"), QStringLiteral(":/assets/close.svg"),
                                 QRect(5745, 0, 590, 320), this);
    lblLocalAgents = makeLabel(this, "lblLocalAgents", QStringLiteral("Local Agents"), QRect(2520, 720, 1335, 255));
    lblCountry = makeLabel(this, "lblCountry", QStringLiteral("Country:"), QRect(240, 960, 1095, 255));
    cboCountry = new QComboBox(this);
    cboCountry->setObjectName(QStringLiteral("cboCountry"));
    cboCountry->setGeometry(twipsRect(1200, 960, 4935, 315));
    txtAgentListing = new QPlainTextEdit(this);
    txtAgentListing->setObjectName(QStringLiteral("txtAgentListing"));
    txtAgentListing->setGeometry(twipsRect(240, 1200, 6015, 3735));
    txtAgentListing->setReadOnly(true);
    txtAgentListing->setFrameShape(QFrame::NoFrame);
    txtAgentListing->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QProGIF1 = new WaitAnimation("QProGIF1", QRect(3120, 2520, 495, 495), this);
    m_request.showBusyOn(QProGIF1);
    // Only the listing is ever shown again, and only when text arrives.
    for (QWidget *hidden : std::initializer_list<QWidget *>{lblCountry, cboCountry, txtAgentListing})
        hidden->hide();
    // The logo is the handle for dragging the borderless window.
    m_drag->attach(Picture3);
    connect(Picture1, &PictureButton::clicked, this, &QWidget::showMinimized);
    connect(Picture2, &PictureButton::clicked, this, &QWidget::hide);
    // Runs after every label exists, so each one is fitted.
    FitLabels(this);
    centreOnScreen();
}

void frmFindAgents::load()
{
    show();
    raise();
    activateWindow();
    // While the program is exiting, the window still appears but nothing is fetched.
    if (m_state.AppExiting)
        return;
    for (QWidget *label : std::initializer_list<QWidget *>{lblLocalAgents, lblCountry})
        paintLabel(label, m_state.LabelForeColor);
    LoadAgentListing();
}

bool frmFindAgents::event(QEvent *event)
{
    return m_request.postponeDeletion(event) || BorderlessWindow::event(event);
}

void frmFindAgents::LoadAgentListing()
{
    // One listing at a time.
    if (m_request.running())
        return;
    txtAgentListing->clear();
    txtAgentListing->hide();
    // When run gives no result, or a result marked abandoned, the box stays cleared and hidden.
    const auto listing = m_request.run([this] { return m_service.LoadAgentListing(); });
    if (!listing || listing->abandoned)
        return;
    // Plain text: nothing the provider sends is read as markup.
    txtAgentListing->setPlainText(listing->text);
    txtAgentListing->show();
}
