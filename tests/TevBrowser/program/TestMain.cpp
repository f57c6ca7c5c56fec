// Test main of the program tests. With "--tev-run-program" the binary is the program itself
// (runTevBrowser), with a scenario from TEV_TEST_SCENARIO acting on it once its loop runs; the
// tests start it as a child process. The engine tests prepare the engine first.
#include "AlternativeWindowScenario.h"
#include "PBrowserProgram.h"
#include "PBrowserUtil.h"
#include "PLogItems.h"
#include "PVarloCloudRegister.h"

#include "include/tev_engine.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

QWidget *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("MainWindowBrowser") || w->inherits("MainWindow"))
            return w;
    return nullptr;
}

void say(const char *line)
{
    fprintf(stderr, "scenario: %s\n", line);
    fflush(stderr);
}

// Runs from the QApplication constructor; the timers fire once the loop runs.
void installScenario()
{
    const QByteArray scenario = qgetenv("TEV_TEST_SCENARIO");
    if (scenario.startsWith("alternative")) {
        installAlternativeWindowScenario(scenario);
        return;
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { say("aboutToQuit fired"); });
    QTimer::singleShot(1500, qApp, [scenario] {
        QWidget *window = mainWindow();
        say(window && window->isVisible() ? "window shown" : "no window");
        if (window && window->windowFlags().testFlag(Qt::FramelessWindowHint))
            say("frameless");
        if (scenario == "records") {
            for (int i = 0; i < 3; ++i)
                PLogItems(PLogType::Event)
                    .add(QStringLiteral("marker"), QStringLiteral("queued-record-%1").arg(i))
                    .upload();
            say("records queued");
        } else if (scenario == "register") {
            // As a signed-in user's tab does: the registration goes to the warehouse host.
            PVarloCloudRegister::instance()->deviceRegister(QStringLiteral("user-1"));
            say("registration queued");
        } else if (scenario == "hide" && window) {
            window->hide();
            say("hidden");
            auto *poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, [window, poll] {
                if (window->isVisible()) {
                    poll->stop();
                    say("shown again");
                }
            });
            poll->start(50);
        } else if (scenario == "ctrl-q" && window) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            say("ctrl-q sent");
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--tev-run-program") == 0) {
        // The test switch: start-up builds the alternative main window.
        if (qgetenv("TEV_TEST_NEW_BROWSER") == "1")
            PBrowserUtil::setNewBrowserForTesting(true);
        qAddPreRoutine(installScenario);
        return runTevBrowser(argc, argv);
    }
    if (std::strstr(argv[0], "chromium"))
        CefPrepareEngine();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
