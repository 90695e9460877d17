#ifndef CORVANE_CBCT_DIALOGSETUP_H
#define CORVANE_CBCT_DIALOGSETUP_H
// What the framework's modal dialogs do alike around their own work: the
// modal run with the application's key-motion flag cleared, a group of
// choice buttons read and set by index, and a control sized to its text.
// Interface thread only.
#include "afx.h"

class CBCT_ApplicationApp;

class CBCT_DialogSetup {
public:
    // Runs the dialog's modal loop (CDialog::DoModal, not an override) with
    // the application's key-motion flag cleared, and restores the flag
    // afterwards; app may be null. Answers what the loop answered.
    static INT_PTR DoModal(CDialog* dialog, CBCT_ApplicationApp* app);

    // Checks the button ids[choice] of the group and clears the others (a
    // group whose ids are not in ascending order, so each is set by itself).
    static void SetChoice(HWND dialog, const int* ids, int count, int choice);
    // The index of the last checked button of the group; current when none is.
    static int GetChoice(HWND dialog, const int* ids, int count, int current);

    // How FitToText sizes a control: the height 13 dialog units, or the
    // text's height but at least 13 units; kWrap as kTextHeight, but a text
    // wider than the control keeps the control's width and takes as many
    // lines as it needs.
    enum Fit { kUnitHeight, kTextHeight, kWrap };
    // Sizes the control to its text on one line in the dialog's font plus a
    // 13-unit box, keeping its top-left corner; with keepFrom > 0 a text of
    // keepFrom pixels or wider leaves the control as it is. Nothing happens
    // when the control is missing. Answers the text's one-line extent.
    static SIZE FitToText(HWND dialog, int id, Fit fit, int keepFrom = 0);

    // Gives a date and time picker the user's short date (time false) or
    // time format (time true) with every one-letter number field written
    // with two letters ("M/d/yyyy" becomes "MM/dd/yyyy"). The common
    // control gives a one-digit field the room of two digits and centres
    // its digit in it, which reads "2 / 3 /2001"; two-digit fields read as
    // the locale orders them. Quoted text is kept as it is.
    static void SetPickerFormat(HWND picker, bool time);
};

#endif
