/*
 * Fills a tree from SystemTree and offers two buttons that throw settings away. Default resets a
 * fixed list of setting groups, Clean All erases the stored configuration, and both ask first.
 * After either one the tree is refreshed, so its items follow the store. OnInitDialog sets m_tree,
 * which the command and notify handlers then work on.
 */
#include "controlpanel/SystemPage.h"

#include <windows.h>

#include "controlpanel/AppsPage.h"
#include "controlpanel/CplApplet.h"
#include "controlpanel/CplStore.h"
#include "controlpanel/SettingsTree.h"
#include "controlpanel/SettingsTrees.h"
#include "controlpanel/resources/CplResources.h"
#include "foundation/config/cfgFlash.h"
#include "foundation/config/cfgStore.h"

oslStatus EraseConfiguration()
{
    cfg_lock();
    // The lock spans the whole sequence. Cache and pending writes go before the tree is deleted,
    // or old values could still be read or written back afterwards.
    cfg_flushCache();
    cfgF_RollBack();
    const oslStatus deleted = cfgF_DeleteRegistryTree(HKEY_LOCAL_MACHINE, CFG_REGISTRY_ROOT);
    // The commit would create the tree again at once; with nothing pending it stays away until a write.
    const oslStatus result = deleted != OSL_OK ? OSL_ERROR : cfgF_PutListCount() > 0 ? cfg_commitCache(0) : OSL_OK;
    cfg_unlock();
    return result;
}

BOOL SystemPage::OnInitDialog()
{
    CplInitTreeControls();
    m_tree = GetDlgItem(m_window, IDC_SYSTEM_TREE);
    BuildSettingsTree(CplInstance(), m_window, m_tree, nullptr, SystemTree, SystemTreeCount, 0, 0, "");
    return TRUE;
}

void SystemPage::DefaultSystemSettings()
{
    struct Group {
        SettingNode* nodes;
        int count;
    };
    // A group is reset only if it stands in this list, so a new one has to be added here.
    for (const Group& g : {Group{AudioMethodSettings, AudioMethodSettingsCount}, Group{VibratorSettings, VibratorSettingsCount},
                           Group{ZvSettings, ZvSettingsCount}, Group{SecuritySettings, SecuritySettingsCount},
                           Group{WindowPropertiesSettings, WindowPropertiesSettingsCount},
                           Group{SessionManagerSettings, SessionManagerSettingsCount},
                           Group{MacroSettings, MacroSettingsCount}})
        DefaultSettingNodes(g.nodes, g.count, 0, "");
}

// Returns 1 for a command dealt with, a declined question included, and 0 for one this page does
// not handle.
INT_PTR SystemPage::OnCommand(int id, int, HWND)
{
    if (id == IDC_DEFAULT) {
        if (!CplConfirm(m_window, IDS_DEFAULT_CONFIRM, IDS_DEFAULT_TITLE)) return 1;
        DefaultSystemSettings();
        RefreshSettingsTree(m_tree);
        return 1;
    }
    if (id != IDC_CLEAN_ALL) return 0;
    if (!CplConfirm(m_window, IDS_CLEAN_ALL_CONFIRM, IDS_CLEAN_ALL_TITLE)) return 1;
    EraseConfiguration();
    g_cleanAllFlag = true;
    RefreshSettingsTree(m_tree);
    return 1;
}

INT_PTR SystemPage::DialogProc(SystemPage* page, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) return ForwardSettingsTreeNotify(window, page->m_tree, lParam);
    return PageBase::DialogProc(page, window, message, wParam, lParam);
}
