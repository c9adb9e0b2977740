#include "controlpanel/PortsPage.h"

#include "controlpanel/resources/CplResources.h"

BOOL PortsPage::OnInitDialog()
{
    CplInitTreeControls();
    m_list = GetDlgItem(m_window, IDC_PORT_LIST);
    // The port catalogue is not built yet: no port is listed and there is nothing to edit.
    EnableWindow(GetDlgItem(m_window, IDC_EDIT), FALSE);
    return TRUE;
}
