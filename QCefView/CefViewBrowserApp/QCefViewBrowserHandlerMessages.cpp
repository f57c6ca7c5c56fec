// Process messages between the view's browser and its renderer.
#include "QCefViewBrowserHandler.h"

#include "QCefView.h"

#include "include/cef_process_message.h"
#include "include/wrapper/cef_helpers.h"

#include <plog/Log.h>

namespace {

// The renderer must send page calls under exactly this name; the comparison is case-sensitive and
// other names are left unhandled.
const char kPageMessage[] = "sendMessage";
// Serves both as the message name and as its first argument.
const char kCallbackMessage[] = "CallbackFunc";

// The part of a page reply shown in the log: 20 characters from the first "toDo", else the
// first 19 characters.
QString replyExcerpt(const QString &reply)
{
    const int at = reply.indexOf(QLatin1String("toDo"));
    return at >= 0 ? reply.mid(at, 20) : reply.left(19);
}

void sendToRenderer(const CefRefPtr<CefBrowser> &browser, CefRefPtr<CefProcessMessage> message)
{
    // Without a main browser the message is dropped silently, yet both SendToWeb forms still write
    // their log line.
    if (browser)
        browser->SendProcessMessage(PID_RENDERER, message);
}

} // namespace

bool QCefViewBrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                      CefProcessId source_process,
                                                      CefRefPtr<CefProcessMessage> message)
{
    CEF_REQUIRE_UI_THREAD();

    const QString name = message->GetName().toQString();
    PLOG_RECORD(plog::verbose) << "Received message:" << name;
    if (name != QLatin1String(kPageMessage))
        return false;

    // This is the main frame's address, even when the call came from a subframe.
    const QString frameUrl = browser->GetMainFrame()->GetURL().toQString();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    const QString module = args->GetString(0).toQString();
    const QString toDo = args->GetString(1).toQString();
    const QString params = args->GetString(2).toQString();

    // With the view gone even a page call counts as unhandled, since nobody is left to receive it.
    if (!isViewAlive())
        return false;
    m_hostWidget->OnWebMsgReceived(frameUrl, module, toDo, params);
    return true;
}

void QCefViewBrowserHandler::SendToWeb(const CefString &msg)
{
    const QString reply = msg.toQString();

    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kCallbackMessage);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetString(0, kCallbackMessage);
    args->SetString(1, CefString(reply));

    // GetBrowser yields the main browser only, so a reply does not reach a pop-up, even if the
    // pop-up's page made the call.
    sendToRenderer(GetBrowser(), message);
    PLOG_RECORD(plog::verbose) << "Send message back to web:" << replyExcerpt(reply);
}

void QCefViewBrowserHandler::SendToWeb(const CefString &name, const CefString &data)
{
    // The caller's name takes the place of kCallbackMessage here, again as both message name and
    // argument 0, so the renderer finds the payload at index 1 in both forms.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetSize(2);
    args->SetString(0, name);
    args->SetString(1, data);

    sendToRenderer(GetBrowser(), message);
    PLOG_RECORD(plog::error) << "Send message back to web:" << data.toQString();
}
