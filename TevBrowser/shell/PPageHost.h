#pragma once

#include <QString>

class PTevCefView;
class QObject;
class QWidget;

// The page view of a pop-up window without a tab strip (message centre, assistant windows).
class PPageHost
{
public:
    // Creates the view on the URL as a child of `parent`, named "PTevCefView", and connects its
    // events to the host's slots onCefAddressChanged(QString), onCefTitleChanged(QString),
    // onFullscreenModeChange(bool), onCefWebMsgReceived(PTevCefView*,QString,QString,QString,
    // QString), onGetAllCookie(QString) and onGotFocus(), and its pop-up requests to the
    // registered browser context's onBeforePopup(QString,QString), which opens them as tabs.
    // Without a registered context the page's pop-ups are dropped.
    static PTevCefView *createView(const QString &url, QWidget *parent, QObject *host);
};
