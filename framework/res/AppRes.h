#ifndef CORVANE_APPRES_H
#define CORVANE_APPRES_H
// Resource ids of the application core's templates (app.rc).

// The About dialog: the OK button (IDOK) and the splash picture control.
#define IDD_BCT_ABOUT 100
#define IDC_BCT_ABOUT_PICTURE 2556

// The splash dialog: one picture control (2556) filling it.
#define IDD_BCT_SPLASH 858
// The frame resource of the hidden main frame and the browse frame.
#define IDR_BCT_MAINFRAME 128

#endif
