#pragma once

#include <QStringList>
#include <QWidget>

class PBrowserTabItemX;

namespace olderwindowtest {

// A window with the six slots that the content view dialog connects its manager to; it writes
// down every call.
class ViewOwner : public QWidget
{
    Q_OBJECT
public:
    QStringList calls;

public slots:
    void onFocus() { calls << QStringLiteral("onFocus"); }
    void onNewTab(QString url, QString frameName)
    {
        calls << QStringLiteral("onNewTab %1 %2").arg(url, frameName);
    }
    void onWmsLoginChanged(bool isLogin)
    {
        calls << QStringLiteral("onWmsLoginChanged %1").arg(isLogin ? "true" : "false");
    }
    void onNavigationState(bool back, bool forward)
    {
        calls << QStringLiteral("onNavigationState %1 %2")
                     .arg(back ? "true" : "false", forward ? "true" : "false");
    }
    void onFullscreenModeChange(bool fullscreen)
    {
        calls << QStringLiteral("onFullscreenModeChange %1").arg(fullscreen ? "true" : "false");
    }
    void requestCLoseTabPage(PBrowserTabItemX *) { calls << QStringLiteral("requestCLoseTabPage"); }
};

} // namespace olderwindowtest
