/*
 * Turns decoded frames into calls on the application's render process handler and extension
 * handlers, and sends results and messages back through the outbox. Control enters at post(),
 * which starts the runtime on the start frame and hands other frames to dispatch() in arrival
 * order once start() has finished. Extensions register only while start() runs
 * OnWebKitInitialized, and their position in m_extensions is the index that later calls name. A
 * context is made on its document's first native call; when it ends, the handler hears of it
 * before it is invalidated.
 */
#include "renderer/RendererRuntime.h"

#include "renderer/BridgeCodec.h"
#include "renderer/CefV8ValueImpl.h"
#include "renderer/RendererBrowser.h"
#include "renderer/V8ContextImpl.h"

#include <QDebug>

#include <atomic>

namespace tevcef {

namespace {

// Lets CefRegisterExtension, a free function, find its runtime. The first runtime claims it, and a
// later one does not replace it while it is set.
std::atomic<RendererRuntime *> s_current{ nullptr };

} // namespace

RendererRuntime::RendererRuntime(CefRefPtr<CefApp> app, Writer writer)
    : m_app(app), m_outbox(std::make_shared<Outbox>(std::move(writer)))
{
    if (m_app)
        m_handler = m_app->GetRenderProcessHandler();
    RendererRuntime *expected = nullptr;
    if (!s_current.compare_exchange_strong(expected, this))
        qWarning("Engine: a second renderer runtime in one process");
}

RendererRuntime::~RendererRuntime()
{
    stop();
    // A runtime that did not get the slot finds another pointer here and leaves it alone. stop()
    // comes first, so release callbacks can still use current().
    RendererRuntime *expected = this;
    s_current.compare_exchange_strong(expected, nullptr);
}

RendererRuntime *RendererRuntime::current()
{
    return s_current.load();
}

void RendererRuntime::start(CefRefPtr<CefListValue> extraInfo)
{
    if (m_startCalled)
        return;
    // Set before any callback, so a second start frame posted from inside one does nothing.
    m_startCalled = true;
    // A null list, or one of another class, becomes an empty list, so the handler gets an object
    // either way.
    CefRefPtr<ListValueImpl> info = dynamic_cast<ListValueImpl *>(extraInfo.get());
    if (!info)
        info = new ListValueImpl;
    info->setReadOnly();
    if (m_handler)
        m_handler->OnRenderThreadCreated(info.get());
    // The only window in which registerExtension() accepts anything. It closes before the hello is
    // built, so the list sent stays equal to the list that runCall() indexes.
    m_registering = true;
    if (m_handler)
        m_handler->OnWebKitInitialized();
    m_registering = false;

    QVector<wire::Extension> extensions;
    for (const ExtensionEntry &e : m_extensions)
        extensions.push_back({ e.name, e.code });
    m_outbox->send(wire::encodeHello(extensions));
    // Set last: frames that arrive during the callbacks above stay queued, and the post() that
    // called start() drains them afterwards.
    m_started = true;
}

// Appends the extension, or returns false outside the registration window, for an empty name or
// for a name already taken. A null handler is accepted; runCall() then answers undefined for its
// functions.
bool RendererRuntime::registerExtension(const QString &name, const QString &code,
                                        CefRefPtr<CefV8Handler> handler)
{
    if (!m_registering || name.isEmpty())
        return false;
    for (const ExtensionEntry &e : m_extensions) {
        if (e.name == name)
            return false;
    }
    // Parsed once here, so that runCall() can check each name with a set lookup.
    const QStringList declared = wire::declaredNativeFunctions(code);
    m_extensions.push_back({ name, code, handler, QSet<QString>(declared.begin(), declared.end()) });
    return true;
}

void RendererRuntime::post(wire::Frame frame)
{
    if (m_stopped)
        return;
    // Handled at once and not queued: the queue does not move until m_started is set, so a queued
    // start frame would wait for itself.
    if (frame.type == wire::FrameType::StartInfo)
        start(frame.message.arguments.get());
    else
        m_queue.push_back(std::move(frame));
    // A nested post() ends here with its frame queued, and the loop of the outer one picks it up.
    // If B is posted while A runs, B runs after A has returned.
    if (m_running || !m_started)
        return;
    m_running = true;
    while (!m_queue.empty() && !m_stopped) {
        // Taken out of the queue before it runs, because a nested post() may add to the queue and
        // a nested stop() clears it.
        wire::Frame next = std::move(m_queue.front());
        m_queue.pop_front();
        dispatch(next);
    }
    m_running = false;
}

void RendererRuntime::dispatch(const wire::Frame &frame)
{
    switch (frame.type) {
    case wire::FrameType::Call:
        runCall(frame.call);
        break;
    case wire::FrameType::MessageToRenderer:
        deliverMessage(frame.message);
        break;
    case wire::FrameType::BrowserCreated:
        createBrowser(frame.browser);
        break;
    case wire::FrameType::BrowserDestroyed:
        destroyBrowser(frame.browser.browserId);
        break;
    case wire::FrameType::ContextsReleased:
        releaseContexts(frame.browser.browserId);
        break;
    // Start frames were already taken in post(); the kinds that travel to the browser process are
    // ignored.
    default:
        break;
    }
}

void RendererRuntime::stop()
{
    if (m_stopped)
        return;
    // Set first, so callbacks below cannot queue new work and a running post() loop ends after its
    // current frame.
    m_stopped = true;
    m_queue.clear();
    m_outbox->close();
    // destroyBrowser() erases from m_browsers, so the ids are copied before the loop.
    std::vector<int> ids;
    for (const auto &item : m_browsers)
        ids.push_back(item.first);
    for (int id : ids)
        destroyBrowser(id);
}

void RendererRuntime::sendToBrowser(int browserId, CefRefPtr<CefProcessMessage> message)
{
    // A list of another class gives null here, which encodeMessage() writes as an empty list.
    auto args = dynamic_cast<ListValueImpl *>(message->GetArgumentList().get());
    m_outbox->send(wire::encodeMessage(wire::FrameType::MessageToBrowser, browserId,
                                       message->GetName().toQString(), args));
}

CefRefPtr<V8ContextImpl> RendererRuntime::currentContext() const
{
    return m_contextStack.empty() ? nullptr : m_contextStack.back();
}

void RendererRuntime::pushContext(V8ContextImpl *context)
{
    m_contextStack.push_back(context);
}

bool RendererRuntime::popContext(V8ContextImpl *context)
{
    // Only the innermost context can be popped: with A and then B entered, popping A returns false
    // and leaves both in place.
    if (m_contextStack.empty() || m_contextStack.back().get() != context)
        return false;
    m_contextStack.pop_back();
    return true;
}

void RendererRuntime::createBrowser(const wire::BrowserEvent &event)
{
    // A repeated id keeps the browser it already has, along with its contexts.
    if (m_browsers.count(event.browserId))
        return;
    m_browsers[event.browserId] = new RendererBrowser(event.browserId, event.popup, m_outbox);
}

void RendererRuntime::destroyBrowser(int browserId)
{
    auto it = m_browsers.find(browserId);
    if (it == m_browsers.end())
        return;
    // Contexts go first, so that OnContextReleased gets a browser that is not yet invalidated.
    releaseContexts(browserId);
    it->second->invalidate();
    m_browsers.erase(it);
}

namespace {

// Ends one context, telling the handler before anything is invalidated. A subframe ends with its
// document, but the main frame is spared, because contextFor() gives the same object to the next
// main document.
void invalidate(CefRenderProcessHandler *handler, const CefRefPtr<V8ContextImpl> &context)
{
    if (handler)
        handler->OnContextReleased(context->GetBrowser(), context->GetFrame(), context.get());
    context->invalidate();
    auto frame = dynamic_cast<RendererFrame *>(context->GetFrame().get());
    if (frame && !frame->IsMain())
        frame->invalidate();
}

} // namespace

void RendererRuntime::releaseContexts(int browserId)
{
    m_mainContexts.erase(browserId);
    auto it = m_contexts.find(browserId);
    if (it == m_contexts.end())
        return;
    // Moved out and erased before the callbacks, so a lookup made from inside one finds no context
    // of this browser, while the local copy keeps the contexts alive through the loop.
    const QHash<QString, CefRefPtr<V8ContextImpl>> contexts = std::move(it->second);
    m_contexts.erase(it);
    for (const CefRefPtr<V8ContextImpl> &context : contexts)
        invalidate(m_handler.get(), context);
}

void RendererRuntime::releaseContext(int browserId, const QString &contextId)
{
    auto it = m_contexts.find(browserId);
    if (it == m_contexts.end())
        return;
    // take() removes the entry but leaves the browser's map in place, so the reference that
    // contextFor() holds across this call stays valid.
    CefRefPtr<V8ContextImpl> context = it->second.take(contextId);
    if (context)
        invalidate(m_handler.get(), context);
}

// Finds the calling document's context or makes it. If the main context is "a", a main-frame call
// from "b" releases "a", records "b" and gives the main frame its new address; a subframe call
// releases nothing.
CefRefPtr<V8ContextImpl> RendererRuntime::contextFor(RendererBrowser *browser,
                                                     const wire::Call &call)
{
    QHash<QString, CefRefPtr<V8ContextImpl>> &contexts = m_contexts[call.browserId];
    auto it = contexts.find(call.contextId);
    if (it != contexts.end())
        return it.value();

    CefRefPtr<CefFrame> frame;
    if (call.mainFrame) {
        // A new main document: the previous one is gone.
        auto previous = m_mainContexts.find(call.browserId);
        if (previous != m_mainContexts.end())
            releaseContext(call.browserId, previous->second);
        m_mainContexts[call.browserId] = call.contextId;
        browser->mainFrame()->setUrl(call.frameUrl);
        frame = browser->mainFrame();
    } else {
        frame = browser->newSubFrame(call.frameUrl).get();
    }
    CefRefPtr<V8ContextImpl> context = new V8ContextImpl(this, browser, frame);
    contexts.insert(call.contextId, context);
    if (m_handler)
        m_handler->OnContextCreated(browser, frame, context.get());
    return context;
}

void RendererRuntime::runCall(const wire::Call &call)
{
    // Each path below ends in one answer with the call's id. This result stands for an unknown
    // browser, an undeclared name, a missing handler or a handler that returns false.
    QByteArray result = codec::undefinedResult();
    auto browser = m_browsers.find(call.browserId);
    // Only what the extension declares reaches its handler.
    const bool known = call.extension >= 0 && size_t(call.extension) < m_extensions.size()
        && m_extensions[size_t(call.extension)].declared.contains(call.name);
    if (browser != m_browsers.end() && known && m_extensions[size_t(call.extension)].handler) {
        CefRefPtr<CefV8Handler> handler = m_extensions[size_t(call.extension)].handler;
        CefRefPtr<V8ContextImpl> context = contextFor(browser->second.get(), call);
        const CefV8ValueList arguments = codec::decodeArguments(call.args);
        CefRefPtr<CefV8Value> object = new V8ValueImpl(V8ValueImpl::Kind::Object);
        CefRefPtr<CefV8Value> retval;
        CefString exception;

        const size_t depth = m_contextStack.size();
        m_contextStack.push_back(context);
        const bool handled = handler->Execute(call.name, object, arguments, retval, exception);
        // Contexts the handler entered and did not exit end with the call.
        m_contextStack.resize(depth);

        // An exception counts only when the handler reports the call as handled, and it then wins
        // over retval.
        if (handled)
            result = exception.empty() ? codec::encodeResult(retval)
                                       : codec::encodeException(exception.toQString());
    }
    // A result too large for a frame encodes as empty; a short notice with the same id takes its
    // place, so the call is still answered.
    QByteArray frame = wire::encodeCallResult({ call.id, result });
    if (frame.isEmpty())
        frame = wire::encodeCallResult(
            { call.id, wire::overLimitResult("result", wire::Limits::frameLimit) });
    m_outbox->send(frame);
}

void RendererRuntime::deliverMessage(const wire::Message &message)
{
    auto browser = m_browsers.find(message.browserId);
    // Messages need a browser but no context, so they can arrive before a page's first native
    // call. One for an unknown browser is dropped.
    if (browser == m_browsers.end() || !m_handler)
        return;
    CefRefPtr<ProcessMessageImpl> msg = new ProcessMessageImpl(message.name, message.arguments);
    msg->setReadOnly();
    m_handler->OnProcessMessageReceived(browser->second.get(), PID_BROWSER, msg.get());
}

} // namespace tevcef

// CEF's global registration function, routed to the current runtime. It returns false when there
// is none.
bool CefRegisterExtension(const CefString &extension_name, const CefString &javascript_code,
                          CefRefPtr<CefV8Handler> handler)
{
    tevcef::RendererRuntime *runtime = tevcef::RendererRuntime::current();
    return runtime
        && runtime->registerExtension(extension_name.toQString(), javascript_code.toQString(),
                                      handler);
}
