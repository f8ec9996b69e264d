#pragma once

#include "chrome/borderless_window.h"
#include "chrome/window_request.h"

class LocalAgentsService;
class OutlineDrag;
class PaintedLabel;
class PictureButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class WaitAnimation;
struct ProcessState;

// "Find Local Agents": the service's agents near the user as plain text. Closing it only hides it: shown
// again, it keeps its listing.
class frmFindAgents final : public BorderlessWindow {
    Q_OBJECT

public:
    frmFindAgents(LocalAgentsService &service, const ProcessState &state, QWidget *parent = nullptr);

    // Shows the window and fetches the listing.
    void load();

protected:
    bool event(QEvent *event) override;

private:
    void LoadAgentListing();

    LocalAgentsService &m_service;
    const ProcessState &m_state;
    OutlineDrag *m_drag;
    WindowRequest m_request;

    PaintedLabel *Picture3;
    PictureButton *Picture1;
    PictureButton *Picture2;
    QLabel *lblLocalAgents;
    QLabel *lblCountry;
    QComboBox *cboCountry;
    QPlainTextEdit *txtAgentListing;
    WaitAnimation *QProGIF1;
};
