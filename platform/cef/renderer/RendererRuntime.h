#pragma once

// The renderer process's side of the bridge: registers the application's extensions, runs the
// native calls of pages and delivers process messages, one frame at a time on the main thread.

#include "wire/BridgeWire.h"

#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tevcef {

class Outbox;
class RendererBrowser;
class V8ContextImpl;

class RendererRuntime
{
public:
    // Sends one frame to the browser process; called from any thread.
    using Writer = std::function<void(const QByteArray &frame)>;

    RendererRuntime(CefRefPtr<CefApp> app, Writer writer);
    ~RendererRuntime();
    RendererRuntime(const RendererRuntime &) = delete;
    RendererRuntime &operator=(const RendererRuntime &) = delete;

    // The runtime of this process, or null.
    static RendererRuntime *current();

    // Hands the application its start information (OnRenderThreadCreated), lets it register
    // its extensions and sends them to the browser process. Once; the browser process's start
    // frame calls it through post().
    void start(CefRefPtr<CefListValue> extraInfo = nullptr);
    // Runs a frame from the browser process, or queues it while another frame is running (a
    // native function may spin a nested event loop) or the runtime has not started yet.
    void post(wire::Frame frame);
    // The channel ended: every context and browser becomes invalid.
    void stop();

    bool registerExtension(const QString &name, const QString &code,
                           CefRefPtr<CefV8Handler> handler);
    void sendToBrowser(int browserId, CefRefPtr<CefProcessMessage> message);

    // Contexts made current by native calls and by CefV8Context::Enter.
    CefRefPtr<V8ContextImpl> currentContext() const;
    void pushContext(V8ContextImpl *context);
    bool popContext(V8ContextImpl *context);

private:
    struct ExtensionEntry
    {
        QString name;
        QString code;
        CefRefPtr<CefV8Handler> handler;
        QSet<QString> declared; // the native functions the code declares
    };

    void dispatch(const wire::Frame &frame);
    void runCall(const wire::Call &call);
    void deliverMessage(const wire::Message &message);
    void createBrowser(const wire::BrowserEvent &event);
    void destroyBrowser(int browserId);
    void releaseContexts(int browserId);
    void releaseContext(int browserId, const QString &contextId);
    CefRefPtr<V8ContextImpl> contextFor(RendererBrowser *browser, const wire::Call &call);

    CefRefPtr<CefApp> m_app;
    CefRefPtr<CefRenderProcessHandler> m_handler;
    std::shared_ptr<Outbox> m_outbox;
    bool m_registering = false;
    bool m_startCalled = false;
    bool m_started = false; // frames run from now on
    std::vector<ExtensionEntry> m_extensions;
    std::map<int, CefRefPtr<RendererBrowser>> m_browsers;
    // Per browser: contexts by the id their document chose.
    std::map<int, QHash<QString, CefRefPtr<V8ContextImpl>>> m_contexts;
    // Per browser: the context of its main frame's document (there is one at a time).
    std::map<int, QString> m_mainContexts;
    std::vector<CefRefPtr<V8ContextImpl>> m_contextStack;
    std::deque<wire::Frame> m_queue;
    bool m_running = false;
    bool m_stopped = false;
};

} // namespace tevcef
