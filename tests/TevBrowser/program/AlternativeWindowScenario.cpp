/*
 * Drives the running program from inside its own event loop and prints each step to stderr as a
 * "scenario: " line. A timer starts the work after the loop is up; from then on, a page load
 * triggers the page messages, and a reply on its way to the page triggers the quit. Process
 * messages pass through a sender that reports them and hands them on to the bridge.
 */
#include "AlternativeWindowScenario.h"

#include "MainWindow.h"
#include "PBrowserTabItemX.h"
#include "PTevCefView.h"

#include "browser/BrowserBridge.h"
#include "include/tev_engine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &line)
{
    fprintf(stderr, "scenario: %s\n", line.toUtf8().constData());
    fflush(stderr);
}

void answerQuitQuestionYes()
{
    // The message box does not exist yet at this point, so a timer looks for it. It has to run
    // before the window is closed, so that it can fire while the question waits for its answer.
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                // Stopped before the click, so that no later tick answers a second time.
                poll->stop();
                say(QStringLiteral("quit question: ") + box->text());
                box->button(QMessageBox::Yes)->click();
                return;
            }
        }
    });
    poll->start(50);
}

void run()
{
    MainWindow *window = MainWindow::instance;
    say(window && window->isVisible() ? QStringLiteral("alternative window shown")
                                      : QStringLiteral("no alternative window"));
    if (!window)
        return;
    for (PBrowserTabItemX *tab : window->findChildren<PBrowserTabItemX *>())
        if (tab->type == PBrowserTabItemX::HomeTab)
            say(QStringLiteral("home tab ") + tab->url);

    // Keeps a second delivery of the reply from closing the window again.
    static bool quitting = false;
    // This sender takes over the delivery, so it must forward each message itself or the renderer
    // would get nothing. It is set before the page is added, which lets it report that page's
    // messages from the start.
    tevcef::setProcessMessageSender([window](CefRefPtr<CefBrowser> browser, CefProcessId target,
                                             const CefRefPtr<CefProcessMessage> &message) {
        CefRefPtr<CefListValue> args = message->GetArgumentList();
        const QString name = QString::fromStdString(message->GetName().ToString());
        // The text is the second argument; a message with fewer arguments is reported with an
        // empty one.
        const QString text = args->GetSize() > 1
            ? QString::fromStdString(args->GetString(1).ToString())
            : QString();
        const bool delivered
            = tevcef::bridge::BrowserBridge::instance()->sendToRenderer(browser, target, message);
        say(QStringLiteral("renderer message %1 %2 %3")
                .arg(name, delivered ? QStringLiteral("delivered") : QStringLiteral("dropped"),
                     text));
        if (name == QLatin1String("CallbackFunc") && text == QLatin1String("companion-reply")
            && !quitting) {
            quitting = true;
            // Closing is put off to the next turn of the loop, so this sender can return its
            // result before the window starts to go down.
            QTimer::singleShot(0, window, [window] {
                answerQuitQuestionYes();
                window->close();
            });
        }
        return delivered;
    });

    window->addBrowser(qEnvironmentVariable("TEV_TEST_PAGE"), PBrowserTabItemX::FunctionTab,
                       QStringLiteral("page"), true);
    auto *stack = window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_centerRegion"));
    // Relies on the new tab's view being the last widget in the stack. If it is not a PTevCefView,
    // no page messages are sent.
    auto *view = stack ? qobject_cast<PTevCefView *>(stack->widget(stack->count() - 1)) : nullptr;
    if (!view)
        return;
    QObject::connect(view, &PTevCefView::loadEnd, view, [view] {
        // A page can end loading more than once, for example after a reload; the messages go out
        // on the first time.
        static bool sent = false;
        if (sent)
            return;
        sent = true;
        // With the view as context object, the call is dropped if the view is destroyed during the
        // wait.
        QTimer::singleShot(500, view, [view] {
            emit view->webMsgReceived(view, QStringLiteral("page"), QStringLiteral("print"),
                                      QStringLiteral("go"), QStringLiteral("{\"n\":1}"));
            emit view->webMsgReceived(view, QStringLiteral("page"), QStringLiteral("config"),
                                      QStringLiteral("get"),
                                      QStringLiteral("{\"keyName\":\"LogLevel\"}"));
            say(QStringLiteral("page messages sent"));
        });
    });
}

} // namespace

void installAlternativeWindowScenario(const QByteArray &)
{
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { say("aboutToQuit fired"); });
    QTimer::singleShot(1500, qApp, &run);
}
