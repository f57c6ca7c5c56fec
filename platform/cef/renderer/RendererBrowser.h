#pragma once

// A browser and its frames as the renderer process sees them: identity, the main frame's address
// as its pages reported it, and process messages to the browser process.

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tevcef {

// Frames to the browser process from any thread; closed when the channel ends.
class Outbox
{
public:
    using Writer = std::function<void(const QByteArray &frame)>;

    explicit Outbox(Writer writer) : m_writer(std::move(writer)) { }
    bool send(const QByteArray &frame);
    void close();

private:
    QMutex m_mutex;
    Writer m_writer;
};

class RendererBrowser;

// A frame document's frame. Editing, navigation and scripts belong to the browser process: in
// the renderer process those operations do nothing.
class RendererFrame : public CefFrame
{
public:
    RendererFrame(RendererBrowser *browser, bool main, const QString &url, int64_t id);
    void setUrl(const QString &url);
    void invalidate();

    bool IsValid() override { return m_valid; }
    void Undo() override { }
    void Redo() override { }
    void Cut() override { }
    void Copy() override { }
    void Paste() override { }
    void Delete() override { }
    void SelectAll() override { }
    void ViewSource() override { }
    void LoadURL(const CefString &url) override { }
    void LoadString(const CefString &string_val, const CefString &url) override { }
    void ExecuteJavaScript(const CefString &code, const CefString &script_url,
                           int start_line) override
    {
    }
    bool IsMain() override { return m_main; }
    bool IsFocused() override { return false; }
    CefString GetName() override { return CefString(); }
    int64_t GetIdentifier() override { return m_id; }
    CefRefPtr<CefFrame> GetParent() override;
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;

private:
    QMutex m_mutex;
    RendererBrowser *m_browser; // guarded by m_mutex; null once invalid
    const bool m_main;
    const int64_t m_id;
    QString m_url;
    std::atomic<bool> m_valid{ true };
    IMPLEMENT_REFCOUNTING(RendererFrame);
};

// Navigation belongs to the browser process: in the renderer process those operations do
// nothing and the browser reports what it knows of its pages.
class RendererBrowser : public CefBrowser
{
public:
    RendererBrowser(int id, bool popup, std::shared_ptr<Outbox> outbox);
    ~RendererBrowser() override;
    void invalidate();
    RendererFrame *mainFrame() const { return m_mainFrame.get(); }
    // A frame object for a sub-frame document.
    CefRefPtr<RendererFrame> newSubFrame(const QString &url);

    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    bool CanGoBack() override { return false; }
    void GoBack() override { }
    bool CanGoForward() override { return false; }
    void GoForward() override { }
    bool IsLoading() override { return false; }
    void Reload() override { }
    void ReloadIgnoreCache() override { }
    void StopLoad() override { }
    int GetIdentifier() override { return m_id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override;
    bool IsPopup() override { return m_popup; }
    bool HasDocument() override { return true; }
    CefRefPtr<CefFrame> GetMainFrame() override { return m_mainFrame.get(); }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return m_mainFrame.get(); }
    CefRefPtr<CefFrame> GetFrame(const CefString &name) override { return nullptr; }
    size_t GetFrameCount() override { return 1; }
    void GetFrameNames(std::vector<CefString> &names) override { }
    // Only to PID_BROWSER; false once the browser is gone or the channel ended.
    bool SendProcessMessage(CefProcessId target_process,
                            CefRefPtr<CefProcessMessage> message) override;

private:
    const int m_id;
    const bool m_popup;
    std::shared_ptr<Outbox> m_outbox;
    CefRefPtr<RendererFrame> m_mainFrame;
    int64_t m_nextFrameId = 2;
    std::atomic<bool> m_valid{ true };
    IMPLEMENT_REFCOUNTING(RendererBrowser);
};

} // namespace tevcef
