/*
 * Keeps menu entries in one vector whose order is the menu's order. Callers reach an entry either
 * by its position or by its command id, and the private find() overloads serve the lookup by id.
 * The model is reference-counted, so it is to be held through CefRefPtr.
 */
#pragma once

// The entries of a context menu, in order. Labels may mark a mnemonic with '&'.

#include "include/cef_base.h"
#include "include/cef_string.h"
#include "include/internal/cef_types.h"

#include <vector>

class CefMenuModel : public virtual CefBaseRefCounted
{
public:
    typedef cef_menu_item_type_t MenuItemType;

    static CefRefPtr<CefMenuModel> CreateMenuModel();

    bool Clear();
    // Counts the whole vector, whatever the flags: three entries with one hidden still give 3.
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool AddSeparator();
    bool AddItem(int command_id, const CefString &label);
    bool AddCheckItem(int command_id, const CefString &label);
    bool InsertSeparatorAt(int index);
    bool InsertItemAt(int index, int command_id, const CefString &label);
    bool Remove(int command_id);
    bool RemoveAt(int index);
    int GetIndexOf(int command_id) const;
    int GetCommandIdAt(int index) const;
    CefString GetLabel(int command_id) const;
    CefString GetLabelAt(int index) const;
    bool SetLabel(int command_id, const CefString &label);
    MenuItemType GetType(int command_id) const;
    MenuItemType GetTypeAt(int index) const;
    bool IsVisible(int command_id) const;
    bool SetVisible(int command_id, bool visible);
    bool IsEnabled(int command_id) const;
    bool SetEnabled(int command_id, bool enabled);
    bool IsChecked(int command_id) const;
    bool SetChecked(int command_id, bool checked);

private:
    struct Item
    {
        MenuItemType type = MENUITEMTYPE_COMMAND;
        // Stays -1 until an id is assigned.
        int commandId = -1;
        CefString label;
        bool visible = true;
        bool enabled = true;
        bool checked = false;
    };
    // The result points at a stored entry, so adding or removing entries can leave it dangling;
    // finish with it before changing the list.
    Item *find(int command_id);
    const Item *find(int command_id) const;

    std::vector<Item> m_items;

    IMPLEMENT_REFCOUNTING(CefMenuModel);
};
