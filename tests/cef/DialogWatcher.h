#pragma once

#include "include/cef_browser.h"
#include "include/tev_engine.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

// The engine's own JavaScript dialogs of one view: what reached them, answered here so that the
// page goes on (a prompt with "from the dialog").
class DialogWatcher : public QObject
{
    Q_OBJECT
public:
    explicit DialogWatcher(CefRefPtr<CefBrowser> browser)
    {
        // The request type is private to QtWebEngine: connect by index, receive a QObject.
        QObject *view = tevcef::webEngineViewOf(browser);
        const int signal = view ? view->metaObject()->indexOfSignal(
                               "javaScriptDialogRequested(QQuickWebEngineJavaScriptDialogRequest*)")
                                : -1;
        const int slot = metaObject()->indexOfSlot("requested(QObject*)");
        connected = signal >= 0 && QMetaObject::connect(view, signal, this, slot);
    }
    bool connected = false;
    QStringList seen; // message, "|", default text (its start), for each dialog

public slots:
    void requested(QObject *request)
    {
        if (request->property("accepted").toBool())
            return; // answered by the bridge
        seen << request->property("message").toString() + "|"
                + request->property("defaultText").toString().left(40);
        request->setProperty("accepted", true);
        QMetaObject::invokeMethod(request, "dialogAccept", Q_ARG(QString, "from the dialog"));
    }
};

