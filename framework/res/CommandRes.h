#ifndef CORVANE_COMMANDRES_H
#define CORVANE_COMMANDRES_H
// Command ids of the frames' menus, tool bars and keys (the browse frame's
// menu 128 in browse.rc, its tool bar and key map, and the commands that
// other windows send to it). Message maps, menus, button tables and tests
// name them from here; the numbers are those stored in saved tool bar
// layouts and must not change.

// The class layer's standard ids, under their usual names. The browse frame
// takes the two bar commands and does nothing with them.
#define ID_FILE_PRINT 57607       // 0xE107: the browse form view runs a print job
#define ID_EDIT_COPY 57634        // 0xE122
#define ID_EDIT_CUT 57635         // 0xE123
#define ID_EDIT_PASTE 57637       // 0xE125
#define ID_EDIT_SELECT_ALL 57642  // 0xE12A
#define ID_APP_ABOUT 57664        // 0xE140
#define ID_VIEW_TOOLBAR 0xE800
#define ID_VIEW_STATUS_BAR 0xE801

// File menu.
#define ID_FILE_NEW_FOLDER 32852
#define ID_FILE_MOVE_TO_NEW_FOLDER 32853
#define ID_FILE_RENAME 32854
#define ID_FILE_RENAME_BY_RULE 32855
#define ID_FILE_DELETE 32856
#define ID_FILE_SEARCH 32857
#define ID_FILE_PROPERTIES 32915      // shows or hides the property pane
#define ID_FILE_PRINT_PICTURES 32859  // opens the print dialog
#define ID_FILE_CLOSE_WINDOW 32860

// Edit menu (with ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE and
// ID_EDIT_SELECT_ALL above).
#define ID_EDIT_OPEN_EDIT_WINDOW 32914
#define ID_EDIT_SEND_APPLICATION 32861  // opens in the registered application
#define ID_EDIT_RAW_DEVELOP 33003
#define ID_EDIT_BATCH 32862
#define ID_EDIT_COPY_PICTURE 32863
#define ID_EDIT_ROTATE_RIGHT 32865
#define ID_EDIT_ROTATE_LEFT 32866
#define ID_EDIT_ROTATE_180 32867

// View menu: the three arrangements.
#define ID_VIEW_SINGLE_IMAGE 32868
#define ID_VIEW_THUMBNAIL_LIST 32869
#define ID_VIEW_LIGHT_BOX 32870
#define ID_VIEW_FULL_SCREEN 32902
#define ID_VIEW_SHOW_TOOLBAR 32815
#define ID_VIEW_SHORTCUT_AREA 32965
#define ID_VIEW_COLLECTION_AREA 32871
#define ID_VIEW_PREV_PICTURE 32872
#define ID_VIEW_NEXT_PICTURE 32873
// Thumbnail sizes, smallest to largest (the size index is id - SMALLEST).
#define ID_VIEW_THUMB_SIZE_SMALLEST 32875
#define ID_VIEW_THUMB_SIZE_SMALL 32876
#define ID_VIEW_THUMB_SIZE_MEDIUM 32877
#define ID_VIEW_THUMB_SIZE_LARGE 32878
#define ID_VIEW_THUMB_SIZE_LARGEST 32879
// Thumbnail information: each turns a bit of the browse mode's word.
#define ID_VIEW_INFO_FILE 32880
#define ID_VIEW_INFO_SHOOTING_DATE 32881
#define ID_VIEW_INFO_ROTATE_BUTTONS 32882
#define ID_VIEW_INFO_RAW_ICON 32883
#define ID_VIEW_INFO_CLASS_MARKS 32884
#define ID_VIEW_INFO_FOLDERS 32885
#define ID_VIEW_INFO_SHOOTING 32966
#define ID_VIEW_RAW_ONLY 32886
// Sort type (the type is id - ID_VIEW_SORT_NAME) and direction.
#define ID_VIEW_SORT_NAME 32887
#define ID_VIEW_SORT_DATE 32888
#define ID_VIEW_SORT_CLASS 32889
#define ID_VIEW_SORT_FORMAT 32890
#define ID_VIEW_SORT_ASCENDING 32891
#define ID_VIEW_SORT_DESCENDING 32892
// Zoom and the mouse modes (the mode is id - ID_VIEW_MOUSE_NORMAL).
#define ID_VIEW_ZOOM_IN 32893
#define ID_VIEW_ZOOM_OUT 32895
#define ID_VIEW_ZOOM_ACTUAL 32896
#define ID_VIEW_ZOOM_FIT 32897
#define ID_VIEW_MOUSE_NORMAL 32898
#define ID_VIEW_MOUSE_ZOOM_IN 32899
#define ID_VIEW_MOUSE_ZOOM_OUT 32900
#define ID_VIEW_MOUSE_SCROLL 32901
// The narrowing palette and its class filter (the filter's bit is picked by
// id - ID_VIEW_CLASS_ALL).
#define ID_VIEW_NARROWING 32919
#define ID_VIEW_CLASS_ALL 32903
#define ID_VIEW_CLASS_1 32904
#define ID_VIEW_CLASS_2 32905
#define ID_VIEW_CLASS_3 32906
#define ID_VIEW_REFRESH 32907  // other windows post it to refresh the thumbnails

// Tools menu.
#define ID_TOOLS_CAPTURE_WINDOW 32772
#define ID_TOOLS_IMPORT 32908
#define ID_TOOLS_CONVERT 32909
#define ID_TOOLS_EMAIL 32910
#define ID_TOOLS_CUSTOMIZE_TOOLBAR 32963
#define ID_TOOLS_OPTIONS 32849

// Help menu (ID_HELP_WEB_PAGE is inserted at run time).
#define ID_HELP_TOPICS 32850
#define ID_HELP_AUTO_UPDATE 33007
#define ID_HELP_FIRMWARE_UPDATE 33008
#define ID_HELP_WEB_PAGE 55000
#define ID_HELP_VERSION 32913

// Commands of the picture edit and capture windows' menus; only the menu
// icons know them so far.
#define ID_MODE_SELECT_RECT 32824
#define ID_MODE_ZOOM_IN 32825
#define ID_MODE_ZOOM_OUT 32826
#define ID_MODE_SCROLL 32827
#define ID_ADJUST_RAW_SETTINGS 32830
#define ID_ADJUST_RESIZE 32831
#define ID_ADJUST_DISTORTION 32832
#define ID_ADJUST_SHADING 32833
#define ID_ADJUST_NOISE 32834
#define ID_ADJUST_COLOR_FILTER 32835
#define ID_ADJUST_ROTATE_FLIP 32836
#define ID_ADJUST_TONE_CURVE 32837
#define ID_ADJUST_BRIGHTNESS 32838
#define ID_ADJUST_GAMMA 32839
#define ID_ADJUST_COLOR_BALANCE 32840
#define ID_ADJUST_SHARPNESS 32841
#define ID_ADJUST_HSL 32842
#define ID_ADJUST_TEXT 32843
#define ID_ADJUST_TRIMMING 32844
#define ID_ADJUST_RED_EYE 32845
#define ID_TOOLS_BATCH 32846
#define ID_TOOLS_SEND_APPLICATION 32847
#define ID_VIEW_IMAGE_BAR 32961
#define ID_FILE_SAVE_PICTURE 32974
#define ID_FILE_OPEN_PICTURE 32977

#endif
