#include "login/register_window.h"
#include "services/caller_id.h"
#include "services/local_agents.h"
#include "services/sign_up.h"
#include "shell/agents_window.h"
#include "shell/caller_id_window.h"
#include "support/api_fixture.h"
#include "support/clipped_labels.h"
#include "support/test_home.h"

// The account windows were placed in twips for other fonts: with this system's fonts, at the scale the test
// runs at (CTest runs it at 1 and at 2), none of their texts is cut.
class TestWindowTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accountWindowsShowTheirTextsWhole()
    {
        ApiFixture f;
        CallerIdService callerId(f.context, f.signedApi);
        LocalAgentsService agents(f.context, f.signedApi);
        SignUpService signUp(f.context, f.signedApi);
        frmCallOptions options(callerId, f.state, nullptr);
        frmFindAgents agentsWindow(agents, f.state);
        frmRegisterNew registration(signUp, f.state, QString(), {}, {});
        for (QWidget *window : std::initializer_list<QWidget *>{&options, &agentsWindow, &registration}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QStringList clipped = clippedLabels(window, true);
            QVERIFY2(clipped.isEmpty(),
                     qPrintable(window->objectName() + QStringLiteral(": ") + clipped.join(QStringLiteral(", "))));
        }
    }
};

QV_TEST_MAIN(TestWindowTexts)
#include "tst_window_texts.moc"
