// Numbers of the texts, dialog templates and controls that setup takes from
// its language libraries, and of its own bitmaps and icons.
#pragma once

// Program resources (setup.exe)
#define IDB_SPLASH          118
#define IDB_FAILURE         135
#define IDB_SUCCESS         136
#define IDI_SETUP           142
#define IDI_SETUP_SMALL     143

// Dialog templates (language libraries)
#define IDD_INSTALL         108
#define IDD_DIAGNOSTICS     110
#define IDD_UNINSTALL       112
#define IDD_STATUSWINDOW    113
#define IDD_DIAG_DETAILED   115
#define IDD_FINISH          116
#define IDD_DIAG_SIMPLE     122
#define IDD_PROBLEM         133
#define IDD_TEXTPAGE        137
#define IDD_INSTALLSTATUS   139
#define IDD_DIRECTX         141
#define IDD_SYSINFO         147

// Install page and install status page
#define IDC_DESTDIR         1000
#define IDC_BROWSE          1001
#define IDC_SPACENOTE       1002
#define IDC_STARTFOLDER     1009
#define IDC_NOFOLDER        1011
#define IDC_SOURCELINE      1019
#define IDC_MINIMAL         1085
#define IDC_MIDDLE          1086
#define IDC_MAXIMAL         1087
#define IDC_SIZEGROUP       1088
#define IDC_DESTLABEL       1112
#define IDC_INSTALLSUMMARY  1110
#define IDC_PROGRESS        1081
#define IDC_STAGECAPTION    1082
#define IDC_FINALMESSAGE    1083

// Status window
#define IDC_SW_PROGRESS     1020
#define IDC_SW_STATUS       1021

// Uninstall page
#define IDC_UN_HDROOT       1017
#define IDC_UN_GROUP        1018

// Diagnostics: detailed view
#define IDC_D_STATUS0       1022
#define IDC_D_DETAILS0      1027
#define IDC_D_BEGIN         1047
#define IDC_D_ANALYZE       1048
#define IDC_D_DETAILLIST    1050
#define IDC_D_DETAILTITLE   1057
#define IDC_D_HIDEDETAILS   1066
#define IDC_D_SAVEREPORT    1140
// Diagnostics: simple view
#define IDC_S_BEGIN         1064
#define IDC_S_DETAILS       1065
#define IDC_S_STATUS0       1067
#define IDC_S_LABEL0        1073
#define IDC_S_ANALYZE       1079
#define IDC_S_SAVEREPORT    1141

// Problem dialog
#define IDC_P_PREV          1089
#define IDC_P_NEXT          1090
#define IDC_P_PROBLEM       1104
#define IDC_P_ANALYSIS      1105
#define IDC_P_SOLUTION      1106

// Finish dialog
#define IDC_F_TEXT          1093
#define IDC_F_SECOND        1094
#define IDC_F_FIRST         1095
#define IDC_F_PICTURE       1107

// Text page
#define IDC_PAGETEXT        1108

// DirectX question
#define IDC_DX_INSTALL      1121
#define IDC_DX_SKIP         1122
#define IDC_DX_TEXT         1123

// System information page
#define IDC_SYSINFO_TEXT    1125
