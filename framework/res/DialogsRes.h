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

// General panel: the three section headers and the shooting-date and
// comment buttons.
#define IDC_BTN_SHOOTDATE 2311
#define IDC_BTN_COMMENT 1696
#define IDC_BTN_SECTION1 1175
#define IDC_BTN_SECTION2 1853
#define IDC_BTN_SECTION3 2309
#define IDI_BCT_SECTION 813

// The framework's small dialogs.
#define IDD_APP_ROTATE_MESSAGE 853  // how to turn JPEG pictures that lose edge blocks

#define IDC_ST_ROTATE_MESSAGE 2022
#define IDC_RD_ROTATE_TRIM 2532  // first choice, starts the radio group
#define IDC_RD_ROTATE_RECODE 2133
#define IDC_RD_ROTATE_CANCEL 2135

// Collection windows A and B.
#define IDD_APP_COL_A 134
#define IDD_APP_COL_B 135
#define IDC_CMB_COL_DATA 1234
#define IDC_BTN_COL_SHOW 1853
#define IDC_BTN_COL_ADD 1175
#define IDC_BTN_COL_SAVE 1008
#define IDC_COL_THUMB 4660
#define IDI_COL_A 1003
#define IDI_COL_A_HOT 1004
#define IDI_COL_B 1005
#define IDI_COL_B_HOT 1002

// Collection-add bar and colour-class filter bar.
#define IDD_APP_COL_ADD 161
#define IDD_APP_COLOR 162
#define IDC_ST_COUNT_B 1259
#define IDC_ST_COUNT_A 1257
#define IDC_ST_COLADD_CAPTION 1256
#define IDC_BTN_ADD_B 1258
#define IDC_BTN_ADD_A 1175
#define IDC_CHK_CLASS_NONE 2238
#define IDC_CHK_CLASS_ALL 1805
#define IDC_CHK_CLASS_YELLOW 1847
#define IDC_CHK_CLASS_RED 1487
#define IDC_CHK_CLASS_BLUE 1848
#define IDC_ST_COLOR_CAPTION 1260
#define IDI_CLASS_ALL 935
#define IDI_CLASS_ALL_HOT 863

// Folder chooser.
#define IDD_APP_COL_SELECT 1025
#define IDC_ST_TREE_PLACE 26012
#define IDC_ST_SELECT_MESSAGE 2022
#define IDC_RD_SELECT_MOVE 2133
#define IDC_RD_SELECT_COPY 2572
#define IDC_GRP_SELECT_CHOICE 2573
#define IDC_BTN_SELECT_SHORTCUT 1853
#define IDC_BTN_SELECT_NEW 1175
#define IDC_SELECT_TREE 4660
#define IDI_NEW_FOLDER 798

// Search dialog.
#define IDD_APP_SEARCH 171
#define IDC_ST_SEARCH_DATE_ICON 2531
#define IDC_DTP_SEARCH_TO 2529
#define IDC_DTP_SEARCH_FROM 2528
#define IDC_CHK_SEARCH_NONE 2238
#define IDC_CHK_SEARCH_CLASS2 1847
#define IDC_CHK_SEARCH_CLASS1 1487
#define IDC_CHK_SEARCH_CLASS3 1848
#define IDC_GRP_SEARCH_CRITERIA 1348
#define IDC_GRP_SEARCH_FOLDER 1004
#define IDC_ED_SEARCH_FOLDER 1358
#define IDC_ED_SEARCH_NAME 1350
#define IDC_ED_SEARCH_COMMENT 1354
#define IDC_CHK_SEARCH_NAME 1349
#define IDC_CHK_SEARCH_DATE 1284
#define IDC_CHK_SEARCH_COMMENT 1353
#define IDC_CHK_SEARCH_CLASS 1355
#define IDC_BTN_SEARCH_REFERENCE 1002
#define IDI_SEARCH_DATE 852

// Wait message dialog.
#define IDD_BCT_MESSAGE 26004
#define IDC_ST_BCT_MESSAGE 2022

// Same-file message.
#define IDD_APP_SAME_FILE_MSG 854
#define IDC_ST_SAME_MESSAGE 2452
#define IDC_RD_SAME_SKIP 2535  // first choice, starts the radio group
#define IDC_RD_SAME_OVERWRITE 2133
#define IDC_RD_SAME_RENAME 2135
#define IDC_CHK_SAME_ALL 1805

// Single-file rename.
#define IDD_APP_RENAME 746
#define IDC_GRP_RENAME_CURRENT 2002
#define IDC_ST_RENAME_CURRENT 1175
#define IDC_ST_RENAME_ICON 2568
#define IDC_GRP_RENAME_NEW 2003
#define IDC_ED_RENAME_NEW 2004
#define IDI_RENAME 862

// Save and convert dialog.
#define IDD_APP_SAVEAS 172
#define IDC_ST_SAVEAS_FOLDER 1004
#define IDC_BTN_SAVEAS_NEW 1175
#define IDC_BTN_SAVEAS_SHORTCUT 1853
#define IDC_ST_SAVEAS_TREE_PLACE 26001
#define IDC_SAVEAS_TREE 4660
#define IDC_GRP_SAVEAS_NAME 2023
#define IDC_RD_SAVEAS_OWN 2024
#define IDC_RD_SAVEAS_NEW 2025
#define IDC_ST_SAVEAS_NEWNAME 2026
#define IDC_ED_SAVEAS_NEWNAME 2027
#define IDC_ST_SAVEAS_DIGITS 2028
#define IDC_ED_SAVEAS_DIGITS 2029
#define IDC_SPN_SAVEAS_DIGITS 1672
#define IDC_ST_SAVEAS_FORMAT 1362
#define IDC_CMB_SAVEAS_FORMAT 1234
#define IDC_ST_SAVEAS_QUALITY 2019
#define IDC_CMB_SAVEAS_QUALITY 2031

// Camera card import.
#define IDD_CAMERA_IMPORT 164
#define IDC_ST_IMPORT_TREE_PLACE 26007
#define IDC_ST_IMPORT_THUMB_PLACE 26006
#define IDC_ST_IMPORT_SELECTION 2318
#define IDC_ST_IMPORT_BOTTOM 2321
#define IDC_ST_IMPORT_SOURCE 2317
#define IDC_ST_IMPORT_FREE 2320
#define IDC_ST_IMPORT_TARGET 2319
#define IDC_ST_IMPORT_ICON 2316
#define IDC_CHK_IMPORT_ALL 1805
#define IDC_BTN_IMPORT_RESCAN 2315
#define IDC_BTN_IMPORT_SHORTCUT 1853
#define IDC_TREE_IMPORT_MEDIA 1282
#define IDC_RD_IMPORT_MEDIA 1279
#define IDC_RD_IMPORT_CAMERA 1278
#define IDC_CMB_IMPORT_DRIVE 1280
#define IDC_CMB_IMPORT_CAMERA 1234
#define IDC_CHK_IMPORT_DELETE 1285
#define IDC_CHK_IMPORT_DATE 1284
#define IDC_BTN_IMPORT_START 1286
#define IDC_BTN_IMPORT_CLOSE 1178
#define IDC_BTN_IMPORT_NEW 1175
#define IDC_IMPORT_CHILD 4660  // the target tree and the grid
#define IDI_IMPORT 813
#define IDI_IMPORT_RESCAN 995
#define IDI_IMPORT_RESCAN_HOT 927

#endif
