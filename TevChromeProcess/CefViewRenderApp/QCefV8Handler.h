#pragma once

#include "include/cef_browser.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"

#include <QString>

#include <map>
#include <string>
#include <utility>

// The native side of every function the page extensions declare: Execute dispatches by name,
// checks the arguments and answers on the renderer's main thread. It also holds the signed-in
// user's id and the page-callback table.
class QCefV8Handler : public CefV8Handler
{
public:
    QCefV8Handler();
    ~QCefV8Handler() override;

    bool Execute(const CefString &name, CefRefPtr<CefV8Value> object,
                 const CefV8ValueList &arguments, CefRefPtr<CefV8Value> &result,
                 CefString &exception) override;

    bool getDeviceInfo(CefRefPtr<CefV8Value> &result);
    bool getDeviceContext(CefRefPtr<CefV8Value> &result);
    bool screenCapture(CefRefPtr<CefV8Value> &result);
    bool screenCapture(CefRefPtr<CefV8Value> &result, const QString &title);
    bool screenCaptureByTitle(CefRefPtr<CefV8Value> &result, const CefV8ValueList &arguments);
    void setUserId(const QString &id);

    // Video file repair.
    bool fixVideo(CefRefPtr<CefV8Value> &result, const CefV8ValueList &arguments);
    bool doVideoFileRepair(QString mp4File, QString fileFixed);
    void doRepairToolCopy(QString model, QString workFolder);

    // Page callbacks and page messages.
    bool setMessageCallback(const CefV8ValueList &arguments);
    bool sendMessage(const CefString &name, const CefV8ValueList &arguments);
    bool pocessCallback(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                        CefRefPtr<CefProcessMessage> message);

private:
    bool getTicketImage(CefRefPtr<CefV8Value> &result);
    bool explorer(const CefV8ValueList &arguments);
    bool selectFile(CefRefPtr<CefV8Value> &result, const CefV8ValueList &arguments);

    // (message name, browser id) -> (context at registration, function)
    std::map<std::pair<std::string, int>, std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>>>
        callback_map;
    QString m_userId;

    IMPLEMENT_REFCOUNTING(QCefV8Handler);
};

// Conversion between JavaScript arrays and engine lists, in either direction.
void setList(CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> list);
void setList(CefRefPtr<CefListValue> list, CefRefPtr<CefV8Value> array);
