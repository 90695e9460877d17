#ifndef CORVANE_PRINTRES_H
#define CORVANE_PRINTRES_H
// Resource ids of the print dialog, its three layout pages and the header
// and footer item dialog (print.rc). Pages reuse ids of the dialog where
// their roles match; each template is its own id space.

#define IDD_APP_PRINT 165            // the print dialog
#define IDD_PRINT_PHOTO 166          // photo layout page
#define IDD_PRINT_INDEX 167          // index layout page
#define IDD_PRINT_CONTACT 168        // contact-sheet page
#define IDD_PRINT_HEADER_FOOTER 296  // header and footer items

#ifndef IDC_BTN_HELP
#define IDC_BTN_HELP 1440
#endif

// Print dialog.
#define IDC_ST_PRINT_PREVIEW_AREA 1300  // hidden placeholder: the preview area
#define IDC_SPN_PRINT_COPIES 1292
#define IDC_ST_PRINT_COPIES 1299
#define IDC_RD_PRINT_PORTRAIT 2241  // starts the orientation group
#define IDC_RD_PRINT_LANDSCAPE 2133
#define IDC_ST_PRINT_CELL_SHAPE 2242
#define IDC_ST_PRINT_ORIENT_ICON 2244
#define IDC_GRP_PRINT_ORIENTATION 1869
#define IDC_CMB_PRINT_CELL_SHAPE 1234
#define IDC_TAB_PRINT 1294
#define IDC_ST_PRINT_PREVIEW_LABEL 1296
#define IDC_ST_PRINT_PREVIEW 1297
#define IDC_ST_PRINT_PAGE 1298
#define IDC_ED_PRINT_COPIES 1291
#define IDC_CHK_PRINT_UNIFORM 1290
#define IDC_BTN_PRINT_SETUP 1295
#define IDC_BTN_PRINT_NEXT 1289
#define IDC_BTN_PRINT_PREV 1175

// Shared by the pages.
#define IDC_GRP_PRINT_LAYOUT 1324
#define IDC_ST_PRINT_ROWS 1325
#define IDC_ST_PRINT_COLUMNS 1326
#define IDC_ED_PRINT_ROWS 1303
#define IDC_ED_PRINT_COLUMNS 1304
#define IDC_SPN_PRINT_ROWS 1305
#define IDC_SPN_PRINT_COLUMNS 1306
#define IDC_BTN_PRINT_FONT 1175
#define IDC_GRP_PRINT_HEADER 2249
#define IDC_CHK_PRINT_HEADER 1337
#define IDC_BTN_PRINT_HEADER_ITEMS 1338
#define IDC_BTN_PRINT_HEADER_FONT 1853
#define IDC_GRP_PRINT_INFO 1339

// Photo page.
#define IDC_RD_PRINT_PLAIN 1309  // starts the paper group
#define IDC_RD_PRINT_PRECUT 1310
#define IDC_CMB_PRINT_PRECUT 1870
#define IDC_CHK_PRINT_SIZE 1313
#define IDC_ED_PRINT_WIDTH 1315
#define IDC_SPN_PRINT_WIDTH 1316
#define IDC_ST_PRINT_X 1329
#define IDC_ED_PRINT_HEIGHT 1317
#define IDC_SPN_PRINT_HEIGHT 1318
#define IDC_CHK_PRINT_ASPECT 1319
#define IDC_ST_PRINT_UNIT 2246
#define IDC_CMB_PRINT_UNIT 1314
#define IDC_ST_PRINT_PER_PICTURE 1299
#define IDC_ED_PRINT_PER_PICTURE 1291
#define IDC_SPN_PRINT_PER_PICTURE 1292
#define IDC_CHK_PRINT_ROTATE 1478
#define IDC_CMB_PRINT_ROTATE 1234
#define IDC_CHK_PRINT_FILL 1322
#define IDC_CHK_PRINT_NO_MARGIN 1323
#define IDC_GRP_PRINT_DATE 2247
#define IDC_CHK_PRINT_DATE 1284
#define IDC_RD_PRINT_DATE_ONLY 1267  // starts the date format group
#define IDC_RD_PRINT_DATE_TIME 1321
#define IDC_CHK_PRINT_SHADOW 2576
#define IDC_GRP_PRINT_SIZE 1328

// Index page.
#define IDC_CHK_PRINT_FILE_NAME 1335
#define IDC_CHK_PRINT_SHOOT_DATE 1284

// Contact page.
#define IDC_ST_PRINT_ITEMS 2250
#define IDC_ST_PRINT_ITEM_LIST 26003  // placeholder of the item list
#define IDC_ST_PRINT_PLACEMENT 1343
#define IDC_RD_PRINT_RIGHT 1340  // starts the placement group
#define IDC_RD_PRINT_BELOW 1341

// Header and footer item dialog: lists and their labels, slots 0 to 5.
#define IDC_CMB_HF_SLOT0 1607
#define IDC_CMB_HF_SLOT1 1860
#define IDC_CMB_HF_SLOT2 1234
#define IDC_CMB_HF_SLOT3 1608
#define IDC_CMB_HF_SLOT4 1861
#define IDC_CMB_HF_SLOT5 1235
#define IDC_ST_HF_SLOT0 1763
#define IDC_ST_HF_SLOT1 1764
#define IDC_ST_HF_SLOT2 1762
#define IDC_ST_HF_SLOT3 1766
#define IDC_ST_HF_SLOT4 1767
#define IDC_ST_HF_SLOT5 1765

#endif
