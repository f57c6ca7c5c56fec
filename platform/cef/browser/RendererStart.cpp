/*
 * Counts the holds that delay renderers' start information and keeps the callbacks that wait for
 * them. A token from holdRendererStart raises the count at once, and dropping its last copy sends
 * releaseHold to the UI thread; the release that brings the count to zero runs the queue in order.
 * The shared state has no lock, so it belongs to the UI thread.
 */
#include "browser/RendererStart.h"

#include "common/UiThread.h"
#include "include/tev_engine.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace tevcef {

namespace {

struct StartHolds
{
    int count = 0;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

StartHolds &holds()
{
    static StartHolds h;
    return h;
}

void releaseHold()
{
    StartHolds &h = holds();
    if (--h.count > 0)
        return;
    // Taken out first, so that a callback which queues another one adds to the emptied list and
    // not to the one being walked.
    auto waiting = std::move(h.waiting);
    h.waiting.clear();
    for (auto &w : waiting) {
        if (w.first)
            w.second();
    }
}

} // namespace

std::shared_ptr<void> holdRendererStart()
{
    ++holds().count;
    return std::shared_ptr<void>(new char(0), [](void *p) {
        delete static_cast<char *>(p);
        internal::runOnUi(releaseHold);
    });
}

bool rendererStartHeld()
{
    return holds().count > 0;
}

void whenRendererStartReleased(QObject *context, std::function<void()> fn)
{
    holds().waiting.emplace_back(context, std::move(fn));
}

void fillRendererStartInfo(CefRefPtr<CefListValue> extraInfo)
{
    CefRefPtr<CefApp> app = currentApp();
    CefRefPtr<CefBrowserProcessHandler> handler = app ? app->GetBrowserProcessHandler() : nullptr;
    if (handler)
        handler->OnRenderProcessThreadCreated(extraInfo);
}

} // namespace tevcef
