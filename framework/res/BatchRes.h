#ifndef CORVANE_BATCHRES_H
#define CORVANE_BATCHRES_H
// Resource ids of the batch, rename and naming-rule templates (batch.rc).

#define IDD_NAME_CONVERTION 856  // the file-naming rule of the batch and the raw save
#define IDD_APP_NAME_RULE 163    // the browse window's rename by rule

// Per name slot: caption, item list, text list, start number edit and spin,
// figures edit and spin, start number caption, figures caption.
#define IDC_ST_ITEM1 2013
#define IDC_ST_ITEM2 2014
#define IDC_ST_ITEM3 2015
#define IDC_CMB_SELECT_FIRST 1124
#define IDC_CMB_SELECT_SECOND 1607
#define IDC_CMB_SELECT_LAST 2008
#define IDC_CMB_STRING_FIRST 2006
#define IDC_CMB_STRING_SECOND 2007
#define IDC_CMB_STRING_LAST 2009
#define IDC_ED_STARTNUM 1269
#define IDC_SPN_STARTNUM 1270
#define IDC_ED_STARTNUM2 1278
#define IDC_SPN_STARTNUM2 1279
#define IDC_ED_STARTNUM3 1290
#define IDC_SPN_STARTNUM3 1291
#define IDC_ED_FIGURE 1271
#define IDC_SPN_FIGURE 1272
#define IDC_ED_FIGURE2 1281
#define IDC_SPN_FIGURE2 1282
#define IDC_ED_FIGURE3 1293
#define IDC_SPN_FIGURE3 1294
#define IDC_ST_STARTNUM 1273
#define IDC_ST_STARTNUM2 1277
#define IDC_ST_STARTNUM3 1289
#define IDC_ST_FIGURE 1274
#define IDC_ST_FIGURE2 1280
#define IDC_ST_FIGURE3 1292
#define IDC_ED_DIVISION1 2010
#define IDC_ED_DIVISION2 2011
#define IDC_BTN_HELP 1440

// The rename dialog's further controls.
#define IDC_GRP_RULE 2012
#define IDC_GRP_LOWER 2016
#define IDC_LST_CURRENT 1859
#define IDC_LST_NEW 1934
#define IDC_ST_CURRENT 1275
#define IDC_ST_NEW 1276
#define IDC_PIC_ARROW 2568

// The child template of the program's file dialog and the tool-bar button
// it adds (first shortcut command 60000).
#define IDD_CUSTOM_FILE 806
#define IDC_ST_QUALITY 10148
#define IDC_CMB_QUALITY 1124
#define IDC_CHK_OPEN_APPLICATION 2240
#define IDC_BTN_SHORTCUT 1853
#define ID_CUSTOM_FILE_SHORTCUT 39321
#define ID_CUSTOM_FILE_FIRST_FOLDER 60000

// The batch dialog (modeless).
#define IDD_EDIT_BAT 289
#define IDC_GRP_BASE 1657
#define IDC_RD_BASE_FOLDER 1658
#define IDC_RD_BASE_LIST 1660
#define IDC_RD_BASE_EDIT 1662
#define IDC_ED_BASE_FOLDER 1659
#define IDC_BTN_SELECT_FOLDER 1175
#define IDC_CHK_SUBFOLDER 1854
#define IDC_LST_PICTURES 1939
#define IDC_BTN_PICTURE_ADD 2388
#define IDC_BTN_PICTURE_DELETE 1178
#define IDC_GRP_PROCESS 1674
#define IDC_RD_PROCESS_EDIT 1663
#define IDC_RD_PROCESS_FILE 1664
#define IDC_ED_PARAMETER_FILE 1665
#define IDC_BTN_PROCESSING_REF 2537
#define IDC_GRP_SAVE 1675
#define IDC_ST_SAVE_FOLDER 1676
#define IDC_ED_SAVE_FOLDER 1666
#define IDC_BTN_SAVE_FOLDER 1667
#define IDC_ST_FILE_NAME 1677
#define IDC_RD_SAVE_OWN 1668
#define IDC_RD_SAVE_RULE 1669
#define IDC_BTN_NAME_CONVENTION 1853
#define IDC_ED_NAME_PREVIEW 2533
#define IDC_ST_SAVE_FORMAT 1680
#define IDC_CMB_SAVE_FORMAT 1681
#define IDC_ST_COMPRESSION 2545
#define IDC_CMB_COMPRESSION 1234
#define IDC_CHK_COMMENT 1353
#define IDC_ED_COMMENT 1673
#define IDC_ST_COMMENT 1682
#define IDC_CHK_OPEN_EDITOR 2534

#endif
