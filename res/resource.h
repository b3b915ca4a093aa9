#pragma once
// Identifiers of the program's resources: dialog templates, controls and the icon.

#define IDD_PROGRESS 101
#define IDD_SEPARATE 102
#define IDD_UNITE 103
#define IDI_MAIN 106

#define IDC_BROWSE 1001
#define IDC_PATH 1002
#define IDC_SIZE_720K 1003
#define IDC_SIZE_1200K 1004
#define IDC_SIZE_1440K 1005
#define IDC_START 1006
#define IDC_EXIT 1007
#define IDC_PROGRESS 1012
#define IDC_STATUS 1021
#define IDC_SIZE_ZIP 1022
#define IDC_SIZE_CUSTOM 1024
#define IDC_CUSTOM_BYTES 1027
