#include "HostTestSupport.h"

#include "CCefManager.h"
#include "CCefWindow.h"
#include "PlogCapture.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QWindow>

namespace hosttest {

bool waitForLast(QSignalSpy &spy, const QString &value, int timeoutMs)
{
    return waitUntil([&]() { return !spy.isEmpty() && spy.last().at(0).toString() == value; },
                     timeoutMs);
}

bool engineStopped()
{
    CCefManager *manager = CCefManager::getInstance();
    return manager->browserRefCount() == 0 && !manager->browserApp();
}

bool waitForEngineStop(int timeoutMs)
{
    return waitUntil(engineStopped, timeoutMs);
}

CefRefPtr<QCefViewBrowserHandler> handlerOf(QCefView *view)
{
    const unsigned long long id = view->getCefWinId();
    for (QWindow *window : QGuiApplication::allWindows()) {
        auto *cefWindow = qobject_cast<CCefWindow *>(window);
        if (cefWindow && static_cast<unsigned long long>(*cefWindow) == id)
            return cefWindow->cefViewHandler();
    }
    return nullptr;
}

bool waitForBrowser(QCefView *view, int timeoutMs)
{
    return waitUntil(
        [view]() {
            CefRefPtr<QCefViewBrowserHandler> handler = handlerOf(view);
            return handler && handler->GetBrowser();
        },
        timeoutMs);
}

HostWindow::HostWindow(int width, int height) : m_widget(new QWidget())
{
    m_widget->setLayout(new QGridLayout());
    m_widget->layout()->setContentsMargins(0, 0, 0, 0);
    m_widget->resize(width, height);
    m_widget->show();
    waitUntil(
        [this]() { return m_widget->windowHandle() && m_widget->windowHandle()->isExposed(); },
        5000);
}

HostWindow::~HostWindow() = default;

PTevCefView *HostWindow::addView(const QString &url)
{
    auto *view = new PTevCefView(url, m_widget.get());
    view->setObjectName(QStringLiteral("PTevCefView"));
    m_widget->layout()->addWidget(view);
    return view;
}

namespace {

std::unique_ptr<PlogCapture> &capture()
{
    static std::unique_ptr<PlogCapture> s_capture;
    return s_capture;
}

} // namespace

void installRecordCapture()
{
    capture().reset(new PlogCapture());
}

QStringList records()
{
    return capture()->lines();
}

void clearRecords()
{
    capture()->clear();
}

QStringList recordsContaining(const QString &text)
{
    return capture()->matching(text);
}

} // namespace hosttest
