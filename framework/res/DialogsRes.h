#ifndef CORVANE_DIALOGSRES_H
#define CORVANE_DIALOGSRES_H
// Resource ids of the framework's dialogs (dialogs.rc).

// The property window and its dialogs.

#define IDD_APP_COMMENT 290    // the comment dialog
#define IDD_APP_SHOOTDATE 291  // the shooting-date dialog
#define IDD_BCT_PROPERTY 293   // the property window
#define IDD_BCT_INFO 295       // the Exif information page
#define IDD_BCT_GENERAL 812    // the general panel of the property window

// Property window: tabs, histogram graph and tone bar.
#define IDC_TAB_INFO 1693
#define IDC_ST_GRAPH 1695
#define IDC_ST_HISTOGRAM 1819
// Exif information page: the list.
#define IDC_LST_EXIF 1868

// Comment dialog.
#define IDC_ST_WARNING 26000
#define IDC_ST_COMMENT 1721
#define IDC_ED_COMMENT 1354
// Help button of every dialog.
#define IDC_BTN_HELP 1440

// Shooting-date dialog.
#define IDC_DTP_TIME 2527
#define IDC_DTP_DATE 2526
#define IDC_ST_DATE_ICON 2462
#define IDC_ST_CURRENT_DATE 1756
#define IDC_GRP_NEW_DATE 1686
#define IDC_GRP_CURRENT_DATE 1685
#define IDI_SHOOT_DATE 830

// General panel: the shooting-date and comment buttons and its list.
#define IDC_BTN_SHOOTDATE 2311
#define IDC_BTN_COMMENT 1696
#define IDC_LST_GENERAL 1175

// The framework's small dialogs.
#define IDD_APP_ROTATE_MESSAGE 853  // how to turn JPEG pictures that lose edge blocks

#define IDC_ST_ROTATE_MESSAGE 2022
#define IDC_RD_ROTATE_TRIM 2532  // first choice, starts the radio group
#define IDC_RD_ROTATE_RECODE 2133
#define IDC_RD_ROTATE_CANCEL 2135

#endif
