/*
 * Turns a context menu request from the page into a QMenu that the CEF client can shape.
 * onContextMenuRequested copies the request into a parameter object, fills a CefMenuModel with
 * default entries and passes both to the client's handler, then builds the QMenu from what the
 * model holds afterwards. A chosen entry goes to the client first; runEngineMenuCommand acts on it
 * only if the client left it unhandled and its id is in the engine's range. Client code can close
 * the browser during these calls, so the destroyed state is tested again after them.
 */
#include "engine_internal.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace tevcef {
namespace internal {

namespace {

// Snapshot of one request, filled in before the client sees it. Reference counting lets it outlive
// the request while the menu is open. Both link getters give the same string; title, frame URL and
// charset are reported as empty.
class ContextMenuParamsImpl : public CefContextMenuParams
{
public:
    int x = 0;
    int y = 0;
    // Held as int so that flags can be combined with |; the getter casts the result back to the
    // enum.
    int typeFlags = CM_TYPEFLAG_NONE;
    QString linkUrl;
    QString sourceUrl;
    QString pageUrl;
    MediaType mediaType = CM_MEDIATYPE_NONE;
    QString selection;
    QString misspelled;
    std::vector<CefString> suggestions;
    bool editable = false;
    int editFlags = CM_EDITFLAG_NONE;

    int GetXCoord() override { return x; }
    int GetYCoord() override { return y; }
    TypeFlags GetTypeFlags() override { return static_cast<TypeFlags>(typeFlags); }
    CefString GetLinkUrl() override { return linkUrl; }
    CefString GetUnfilteredLinkUrl() override { return linkUrl; }
    CefString GetSourceUrl() override { return sourceUrl; }
    bool HasImageContents() override { return mediaType == CM_MEDIATYPE_IMAGE; }
    CefString GetTitleText() override { return CefString(); }
    CefString GetPageUrl() override { return pageUrl; }
    CefString GetFrameUrl() override { return CefString(); }
    CefString GetFrameCharset() override { return CefString(); }
    MediaType GetMediaType() override { return mediaType; }
    CefString GetSelectionText() override { return selection; }
    CefString GetMisspelledWord() override { return misspelled; }
    bool GetDictionarySuggestions(std::vector<CefString> &out) override
    {
        // Replaces whatever out held, so a false result also means that out is now empty.
        out = suggestions;
        return !out.empty();
    }
    bool IsEditable() override { return editable; }
    bool IsSpellCheckEnabled() override { return false; }
    EditStateFlags GetEditStateFlags() override { return static_cast<EditStateFlags>(editFlags); }

private:
    IMPLEMENT_REFCOUNTING(ContextMenuParamsImpl);
};

bool isEngineCommand(int id)
{
    // The upper bound is exclusive: MENU_ID_USER_FIRST itself already belongs to the client.
    return id >= MENU_ID_BACK && id < MENU_ID_USER_FIRST;
}

// The engine's own entries for the kind of place the menu was opened on.
void addEngineItems(CefMenuModel &model, const ContextMenuParamsImpl &params, bool canGoBack,
                    bool canGoForward)
{
    // Tested before the selection, so selected text inside an input field gets the whole editing
    // list and not the lone Copy entry.
    if (params.editable) {
        model.AddItem(MENU_ID_UNDO, "&Undo");
        model.AddItem(MENU_ID_REDO, "&Redo");
        model.AddSeparator();
        model.AddItem(MENU_ID_CUT, "Cu&t");
        model.AddItem(MENU_ID_COPY, "&Copy");
        model.AddItem(MENU_ID_PASTE, "&Paste");
        model.AddItem(MENU_ID_DELETE, "&Delete");
        model.AddSeparator();
        model.AddItem(MENU_ID_SELECT_ALL, "Select &all");
        return;
    }
    if (!params.selection.isEmpty()) {
        model.AddItem(MENU_ID_COPY, "&Copy");
        return;
    }
    model.AddItem(MENU_ID_BACK, "&Back");
    model.SetEnabled(MENU_ID_BACK, canGoBack);
    model.AddItem(MENU_ID_FORWARD, "&Forward");
    model.SetEnabled(MENU_ID_FORWARD, canGoForward);
    model.AddSeparator();
    model.AddItem(MENU_ID_VIEW_SOURCE, "View s&ource");
}

} // namespace

// Ids without a case are ignored, although isEngineCommand may accept them. The reload and stop
// commands are not default entries; they get here when a client has put them in the model.
void BrowserImpl::runEngineMenuCommand(int commandId)
{
    CefRefPtr<CefFrame> frame = mainFrame();
    switch (commandId) {
    case MENU_ID_BACK:
        GoBack();
        break;
    case MENU_ID_FORWARD:
        GoForward();
        break;
    case MENU_ID_RELOAD:
        Reload();
        break;
    case MENU_ID_RELOAD_NOCACHE:
        ReloadIgnoreCache();
        break;
    case MENU_ID_STOPLOAD:
        StopLoad();
        break;
    case MENU_ID_UNDO:
        frame->Undo();
        break;
    case MENU_ID_REDO:
        frame->Redo();
        break;
    case MENU_ID_CUT:
        frame->Cut();
        break;
    case MENU_ID_COPY:
        frame->Copy();
        break;
    case MENU_ID_PASTE:
        frame->Paste();
        break;
    case MENU_ID_DELETE:
        frame->Delete();
        break;
    case MENU_ID_SELECT_ALL:
        frame->SelectAll();
        break;
    case MENU_ID_VIEW_SOURCE:
        frame->ViewSource();
        break;
    default:
        break;
    }
}

void BrowserImpl::onContextMenuRequested(QObject *request)
{
    if (m_destroyed || !m_window)
        return;
    CefRefPtr<ContextMenuParamsImpl> params = new ContextMenuParamsImpl;
    // A property the request lacks reads as 0, false or empty, so no separate check is needed.
    params->x = request->property("x").toInt();
    params->y = request->property("y").toInt();
    params->linkUrl = request->property("linkUrl").toUrl().toString();
    params->sourceUrl = request->property("mediaUrl").toUrl().toString();
    // Clamped before the cast so that the enum never holds a value outside its range: -1 becomes
    // 0, and anything above CM_MEDIATYPE_PLUGIN becomes CM_MEDIATYPE_PLUGIN.
    params->mediaType = static_cast<cef_context_menu_media_type_t>(
        qBound(0, request->property("mediaType").toInt(), int(CM_MEDIATYPE_PLUGIN)));
    params->selection = request->property("selectedText").toString();
    params->editable = request->property("isContentEditable").toBool();
    params->misspelled = request->property("misspelledWord").toString();
    for (const QString &s : request->property("spellCheckerSuggestions").toStringList())
        params->suggestions.push_back(s);
    params->pageUrl = currentUrl();
    // The page flag is always set and the others add to it: selected text on a link outside an
    // input field gives PAGE, LINK and SELECTION together.
    int flags = CM_TYPEFLAG_PAGE;
    if (!params->linkUrl.isEmpty())
        flags |= CM_TYPEFLAG_LINK;
    if (params->mediaType != CM_MEDIATYPE_NONE)
        flags |= CM_TYPEFLAG_MEDIA;
    if (!params->selection.isEmpty())
        flags |= CM_TYPEFLAG_SELECTION;
    if (params->editable) {
        flags |= CM_TYPEFLAG_EDITABLE;
        params->editFlags = CM_EDITFLAG_CAN_UNDO | CM_EDITFLAG_CAN_REDO | CM_EDITFLAG_CAN_CUT
            | CM_EDITFLAG_CAN_COPY | CM_EDITFLAG_CAN_PASTE | CM_EDITFLAG_CAN_DELETE
            | CM_EDITFLAG_CAN_SELECT_ALL;
    } else if (!params->selection.isEmpty()) {
        params->editFlags = CM_EDITFLAG_CAN_COPY;
    }
    params->typeFlags = flags;

    CefRefPtr<CefMenuModel> model = CefMenuModel::CreateMenuModel();
    addEngineItems(*model, *params, CanGoBack(), CanGoForward());
    dispatch(&CefClient::GetContextMenuHandler, [&](CefRefPtr<CefContextMenuHandler> h) {
        h->OnBeforeContextMenu(this, mainFrame(), params.get(), model);
    });
    // The handler may have closed the browser or emptied the model. QMenu is a widget, so it also
    // needs a QApplication; a QGuiApplication alone is not enough.
    if (m_destroyed || !m_window || model->GetCount() == 0 || !qobject_cast<QApplication *>(qApp))
        return;

    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < model->GetCount(); ++i) {
        const int id = model->GetCommandIdAt(i);
        if (model->GetTypeAt(i) == MENUITEMTYPE_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        if (!model->IsVisible(id))
            continue;
        QAction *action = menu->addAction(model->GetLabelAt(i).toQString());
        // The id travels with the action, because the triggered handler gets only the QAction and
        // no model index.
        action->setData(id);
        action->setEnabled(model->IsEnabled(id));
        if (model->GetTypeAt(i) == MENUITEMTYPE_CHECK) {
            action->setCheckable(true);
            action->setChecked(model->IsChecked(id));
        }
    }
    // popup() returns at once, so the handlers hold their own references to the browser and the
    // parameters. These go when the menu deletes itself on closing.
    CefRefPtr<BrowserImpl> keep(this);
    CefRefPtr<CefContextMenuParams> menuParams = params.get();
    QObject::connect(menu, &QMenu::triggered, menu, [keep, menuParams](QAction *action) {
        const int id = action->data().toInt();
        bool handled = false;
        keep->dispatch(&CefClient::GetContextMenuHandler, [&](CefRefPtr<CefContextMenuHandler> h) {
            handled = h->OnContextMenuCommand(keep.get(), keep->mainFrame(), menuParams, id,
                                              EVENTFLAG_NONE);
        });
        // handled stays false if no handler was called, so the default entries work without one.
        if (!handled && isEngineCommand(id) && !keep->isDestroyed())
            keep->runEngineMenuCommand(id);
    });
    // The chosen command runs before the menu counts as dismissed.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [keep]() {
        // QMenu emits aboutToHide before triggered, so a direct call would report the dismissal
        // too early. The posted function has its own reference because the menu may be gone by
        // then.
        postToUi([keep]() {
            keep->dispatch(&CefClient::GetContextMenuHandler,
                           [&](CefRefPtr<CefContextMenuHandler> h) {
                               h->OnContextMenuDismissed(keep.get(), keep->mainFrame());
                           });
        });
    });
    // The request's coordinates are relative to the window: with its content at (300, 200) on
    // screen, a click at (10, 20) opens the menu at (310, 220).
    menu->popup(m_window->mapToGlobal(QPoint(params->x, params->y)));
}

} // namespace internal
} // namespace tevcef
