/*
 * Carries process messages from a browser object through a shared Outbox to the channel, and keeps
 * a frame usable after its browser has gone. The browser owns its main frame, which holds only a
 * plain pointer back; invalidate() clears that pointer under the frame's mutex. Sending ends for
 * one browser with its m_valid, and for all that share an Outbox with close().
 */
#include "renderer/RendererBrowser.h"

#include "wire/BridgeWire.h"

#include <QDebug>

namespace tevcef {

bool Outbox::send(const QByteArray &frame)
{
    // An empty frame stands for one that was too large to encode.
    if (frame.isEmpty()) {
        qCritical("Engine: a frame over the channel's limit of %u bytes was not sent",
                  wire::Limits::frameLimit);
        return false;
    }
    // Held during the write as well: frames from several threads go out one at a time, and close()
    // returns only after a running write. The writer must not call back into this Outbox, since
    // the mutex is not recursive.
    QMutexLocker lock(&m_mutex);
    if (!m_writer)
        return false;
    m_writer(frame);
    return true;
}

void Outbox::close()
{
    QMutexLocker lock(&m_mutex);
    m_writer = nullptr;
}

RendererFrame::RendererFrame(RendererBrowser *browser, bool main, const QString &url, int64_t id)
    : m_browser(browser), m_main(main), m_id(id), m_url(url)
{
}

void RendererFrame::setUrl(const QString &url)
{
    QMutexLocker lock(&m_mutex);
    m_url = url;
}

void RendererFrame::invalidate()
{
    QMutexLocker lock(&m_mutex);
    m_valid = false;
    m_browser = nullptr;
}

CefString RendererFrame::GetURL()
{
    QMutexLocker lock(&m_mutex);
    return m_url;
}

CefRefPtr<CefBrowser> RendererFrame::GetBrowser()
{
    QMutexLocker lock(&m_mutex);
    return m_browser;
}

CefRefPtr<CefFrame> RendererFrame::GetParent()
{
    if (m_main)
        return nullptr;
    // The renderer knows a sub-frame's page, not its parent: the main frame stands in.
    QMutexLocker lock(&m_mutex);
    return m_browser ? m_browser->GetMainFrame() : nullptr;
}

RendererBrowser::RendererBrowser(int id, bool popup, std::shared_ptr<Outbox> outbox)
    : m_id(id), m_popup(popup), m_outbox(std::move(outbox)),
      m_mainFrame(new RendererFrame(this, true, QString(), 1))
{
}

RendererBrowser::~RendererBrowser()
{
    // Others may still hold the main frame, so its pointer to this browser has to go first.
    invalidate();
}

void RendererBrowser::invalidate()
{
    m_valid = false;
    m_mainFrame->invalidate();
}

CefRefPtr<RendererFrame> RendererBrowser::newSubFrame(const QString &url)
{
    // The browser does not keep this frame, and its invalidate() reaches only the main one: the
    // holder must invalidate it before the browser is destroyed. Identifiers start at 2, as the
    // main frame has 1.
    return new RendererFrame(this, false, url, m_nextFrameId++);
}

bool RendererBrowser::IsSame(CefRefPtr<CefBrowser> that)
{
    return that && that->GetIdentifier() == m_id;
}

bool RendererBrowser::SendProcessMessage(CefProcessId target_process,
                                         CefRefPtr<CefProcessMessage> message)
{
    if (target_process != PID_BROWSER || !message || !m_valid)
        return false;
    auto args = dynamic_cast<ListValueImpl *>(message->GetArgumentList().get());
    return m_outbox->send(wire::encodeMessage(wire::FrameType::MessageToBrowser, m_id,
                                              message->GetName().toQString(), args));
}

} // namespace tevcef
