// Resource ids of Setup.exe (shared by the resource script and the program).
#pragma once

#define IDI_SETUP_ICON 101
#define IDR_SETUP_PACKAGE 102
#define IDD_SETUP_EXTRACTING 103
