/*
 * Maps each tab to its page view and passes page actions on to that view. The actions find their
 * view through viewOf(), so a destroyed view and an unknown tab are handled by the same null test.
 */
#include "PTabPageViews.h"

#include "PBrowserTabItemX.h"
#include "PTevCefView.h"

PTevCefView *PTabPageViews::viewOf(PBrowserTabItemX *tab) const
{
    // An unknown tab yields a default QPointer, which is null, and no entry is added.
    return m_views.value(tab).data();
}

void PTabPageViews::insert(PBrowserTabItemX *tab, PTevCefView *view)
{
    m_views.insert(tab, view);
}

QList<PBrowserTabItemX *> PTabPageViews::tabsOf(const PTevCefView *view) const
{
    QList<PBrowserTabItemX *> tabs;
    // Without this test null would match the entries of tabs whose view has been destroyed.
    if (!view)
        return tabs;
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it) {
        if (it.value().data() == view)
            tabs.append(it.key());
    }
    return tabs;
}

void PTabPageViews::forward(PBrowserTabItemX *tab) const
{
    PTevCefView *view = viewOf(tab);
    if (view && view->browserCanGoForward())
        view->browserGoForward();
}

void PTabPageViews::back(PBrowserTabItemX *tab) const
{
    PTevCefView *view = viewOf(tab);
    if (view && view->browserCanGoBack())
        view->browserGoBack();
}

void PTabPageViews::zoomPage(PBrowserTabItemX *tab, double percent) const
{
    if (!tab || tab->type == PBrowserTabItemX::HomeTab)
        return;
    if (PTevCefView *view = viewOf(tab))
        view->SetZoomLevel(percent);
}

void PTabPageViews::clearCookies(PBrowserTabItemX *tab) const
{
    PTevCefView *view = viewOf(tab);
    // The tab's type is read only after a view was found for it.
    if (!view || tab->type == PBrowserTabItemX::HomeTab)
        return;
    // The cookies are cleared before the reload is asked for, not after.
    view->clearCookies();
    view->browserReload();
}

void PTabPageViews::sendToWeb(PBrowserTabItemX *tab, const QString &callBackMsg) const
{
    PTevCefView *view = viewOf(tab);
    if (view && tab->type == PBrowserTabItemX::FunctionTab)
        view->sendToWeb(callBackMsg);
}
