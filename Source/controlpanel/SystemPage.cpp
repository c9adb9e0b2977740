#include "controlpanel/SystemPage.h"

#include <windows.h>

#include "controlpanel/AppsPage.h"
#include "controlpanel/CplStore.h"
#include "controlpanel/resources/CplResources.h"
#include "foundation/config/cfgFlash.h"
#include "foundation/config/cfgStore.h"

oslStatus EraseConfiguration()
{
    cfg_lock();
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
    // The device-wide settings trees are not built yet: the tree stays empty and Default has nothing to reset.
    EnableWindow(GetDlgItem(m_window, IDC_DEFAULT), FALSE);
    return TRUE;
}

INT_PTR SystemPage::OnCommand(int id, int, HWND)
{
    if (id != IDC_CLEAN_ALL) return 0;
    if (!CplConfirm(m_window, IDS_CLEAN_ALL_CONFIRM, IDS_CLEAN_ALL_TITLE)) return 1;
    EraseConfiguration();
    g_cleanAllFlag = true;
    return 1;
}
