/*
 * Keeps a menu as an ordered vector of items and answers queries by position or by command id.
 * Calls that take a command id first turn it into an index through GetIndexOf or find, and the
 * first matching item that is not a separator wins. The appending calls use the insert calls with
 * the current count as index, so the range checks sit in one place. An unknown id or an index out
 * of range gives a neutral result (false, -1, an empty label, MENUITEMTYPE_NONE).
 */
#include "include/cef_menu_model.h"

CefRefPtr<CefMenuModel> CefMenuModel::CreateMenuModel()
{
    return new CefMenuModel;
}

bool CefMenuModel::Clear()
{
    m_items.clear();
    return true;
}

bool CefMenuModel::AddSeparator()
{
    return InsertSeparatorAt(GetCount());
}

bool CefMenuModel::AddItem(int command_id, const CefString &label)
{
    return InsertItemAt(GetCount(), command_id, label);
}

bool CefMenuModel::AddCheckItem(int command_id, const CefString &label)
{
    if (!AddItem(command_id, label))
        return false;
    // The insertion just put the item at the end, so back() is the new one.
    m_items.back().type = MENUITEMTYPE_CHECK;
    return true;
}

bool CefMenuModel::InsertSeparatorAt(int index)
{
    // An index equal to the count appends: with 3 items, 0 to 3 are accepted and 4 is refused.
    if (index < 0 || index > GetCount())
        return false;
    Item item;
    item.type = MENUITEMTYPE_SEPARATOR;
    m_items.insert(m_items.begin() + index, item);
    return true;
}

bool CefMenuModel::InsertItemAt(int index, int command_id, const CefString &label)
{
    // Negative ids are refused, which keeps -1 free as the "no item" answer of GetCommandIdAt.
    // Duplicate ids are accepted, but id lookups then reach only the first of them.
    if (index < 0 || index > GetCount() || command_id < 0)
        return false;
    Item item;
    item.commandId = command_id;
    item.label = label;
    m_items.insert(m_items.begin() + index, item);
    return true;
}

bool CefMenuModel::Remove(int command_id)
{
    // An unknown id arrives as -1, which RemoveAt refuses.
    return RemoveAt(GetIndexOf(command_id));
}

bool CefMenuModel::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    m_items.erase(m_items.begin() + index);
    return true;
}

int CefMenuModel::GetIndexOf(int command_id) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Separators are inserted without a command id, so they must not take part in the match.
        if (m_items[i].type != MENUITEMTYPE_SEPARATOR && m_items[i].commandId == command_id)
            return static_cast<int>(i);
    }
    return -1;
}

int CefMenuModel::GetCommandIdAt(int index) const
{
    return index < 0 || index >= GetCount() ? -1 : m_items[index].commandId;
}

CefString CefMenuModel::GetLabel(int command_id) const
{
    return GetLabelAt(GetIndexOf(command_id));
}

CefString CefMenuModel::GetLabelAt(int index) const
{
    return index < 0 || index >= GetCount() ? CefString() : m_items[index].label;
}

bool CefMenuModel::SetLabel(int command_id, const CefString &label)
{
    Item *item = find(command_id);
    if (!item)
        return false;
    item->label = label;
    return true;
}

CefMenuModel::MenuItemType CefMenuModel::GetType(int command_id) const
{
    return GetTypeAt(GetIndexOf(command_id));
}

CefMenuModel::MenuItemType CefMenuModel::GetTypeAt(int index) const
{
    return index < 0 || index >= GetCount() ? MENUITEMTYPE_NONE : m_items[index].type;
}

bool CefMenuModel::IsVisible(int command_id) const
{
    const Item *item = find(command_id);
    return item && item->visible;
}

bool CefMenuModel::SetVisible(int command_id, bool visible)
{
    Item *item = find(command_id);
    if (!item)
        return false;
    item->visible = visible;
    return true;
}

bool CefMenuModel::IsEnabled(int command_id) const
{
    const Item *item = find(command_id);
    return item && item->enabled;
}

bool CefMenuModel::SetEnabled(int command_id, bool enabled)
{
    Item *item = find(command_id);
    if (!item)
        return false;
    item->enabled = enabled;
    return true;
}

bool CefMenuModel::IsChecked(int command_id) const
{
    const Item *item = find(command_id);
    return item && item->checked;
}

bool CefMenuModel::SetChecked(int command_id, bool checked)
{
    Item *item = find(command_id);
    if (!item)
        return false;
    item->checked = checked;
    return true;
}

// The pointer goes straight into m_items, so it must be used before the next insertion or removal.
CefMenuModel::Item *CefMenuModel::find(int command_id)
{
    const int index = GetIndexOf(command_id);
    return index < 0 ? nullptr : &m_items[index];
}

const CefMenuModel::Item *CefMenuModel::find(int command_id) const
{
    const int index = GetIndexOf(command_id);
    return index < 0 ? nullptr : &m_items[index];
}
