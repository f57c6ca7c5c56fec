#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class PBrowserTabItemX;
class PTevCefView;

// The page view of every tab item of a window, and the page actions that go to a tab's view.
// Each action ignores a tab without a view. Owns nothing: the views live in the page stack, which
// may go first, so each view is guarded and a tab whose view is gone has none.
class PTabPageViews
{
public:
    // The view of a tab, or null.
    PTevCefView *viewOf(PBrowserTabItemX *tab) const;
    // The tabs whose view is the given one (none for null).
    QList<PBrowserTabItemX *> tabsOf(const PTevCefView *view) const;
    void insert(PBrowserTabItemX *tab, PTevCefView *view);
    void remove(PBrowserTabItemX *tab) { m_views.remove(tab); }

    // One step in the history, where there is one.
    void forward(PBrowserTabItemX *tab) const;
    void back(PBrowserTabItemX *tab) const;
    // The zoom level of a tab other than the home tab.
    void zoomPage(PBrowserTabItemX *tab, double percent) const;
    // Clears the cookies and reloads the page of a tab other than the home tab.
    void clearCookies(PBrowserTabItemX *tab) const;
    // Hands a message to the page of a function tab.
    void sendToWeb(PBrowserTabItemX *tab, const QString &callBackMsg) const;

private:
    QMap<PBrowserTabItemX *, QPointer<PTevCefView>> m_views;
};
