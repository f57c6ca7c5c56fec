/*
 * Builds a page view and wires its signals by name to whatever host object it is given, so the
 * windows that use it need no common base class for the slots.
 */
#include "PPageHost.h"

#include "PBrowserUtil.h"
#include "PTevCefView.h"
#include "QsLog.h"

PTevCefView *PPageHost::createView(const QString &url, QWidget *parent, QObject *host)
{
    auto *view = new PTevCefView(url, parent);
    view->setObjectName(QStringLiteral("PTevCefView"));

    QObject *context = PBrowserUtil::instance()->getCurrentBrowserContext();
    // Connections by name are resolved at run time: a slot missing in the host, or one with other
    // parameter types, still compiles, and Qt only logs a warning.
    QObject::connect(view, SIGNAL(addressChanged(QString)), host,
                     SLOT(onCefAddressChanged(QString)));
    QObject::connect(view, SIGNAL(titleChanged(QString)), host, SLOT(onCefTitleChanged(QString)));
    QObject::connect(view, SIGNAL(fullscreenModeChanged(bool)), host,
                     SLOT(onFullscreenModeChange(bool)));
    // Looked up once per view: a context registered later does not receive this view's pop-up
    // requests.
    if (context) {
        QObject::connect(view, SIGNAL(beforePopup(QString, QString)), context,
                         SLOT(onBeforePopup(QString, QString)));
    } else {
        QLOG_ERROR() << "no browser context registered: pop-ups of"
                     << host->metaObject()->className() << "are dropped";
    }
    QObject::connect(
        view, SIGNAL(webMsgReceived(PTevCefView *, QString, QString, QString, QString)), host,
        SLOT(onCefWebMsgReceived(PTevCefView *, QString, QString, QString, QString)));
    QObject::connect(view, SIGNAL(getAllCookie(QString)), host, SLOT(onGetAllCookie(QString)));
    QObject::connect(view, SIGNAL(gotFocus()), host, SLOT(onGotFocus()));
    return view;
}
