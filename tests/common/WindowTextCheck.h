#ifndef CORVANE_WINDOWTEXTCHECK_H
#define CORVANE_WINDOWTEXTCHECK_H
// Checks of the texts a window shows: every label that belongs has words
// (no empty button, no "Text <number>" of the text library, no tool tip
// without words), and every label, button, check box and radio button
// (after its box), group box title, tab, column head, status-bar field,
// combo box field, drop-down entry and item of the frame's menu bar shows
// its whole text at the font the control draws with (the system font when it was given none), disabled
// texts with their embossed shadow; a tree shows its names from their
// start. Each problem is one line that names the window, the control and
// the text.
#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

class CBCT_Menu;

namespace corvane_test {

// Whether a text is the text library's placeholder of a number without a
// text: "Text" followed by digits, anywhere in it.
bool IsTextPlaceholder(const std::string& text);

// The problems of the window and of its visible descendants and tool tips.
// name names the window in the lines. Faults listed as known (mended on
// another branch) are printed and left out.
std::vector<std::string> WindowTextProblems(HWND window, const std::string& name);

// A test failure for each problem of the window; SaveWindowPng runs it on
// every window it pictures.
void ExpectTextsRead(HWND window, const std::string& name);

// The checks above work on a window of another process too (the program a
// journey runs): texts come by WM_GETTEXT and by the controls' own messages
// through a buffer in that process's memory, and each control's font is
// made here again: a stock font, or the font of the dialog template that
// made the control's dialog (found in the program's module by the numbers
// of the dialog's controls); a font the program made itself is reported as
// one this check cannot judge. Wine does not tell another process a
// control's font (WM_GETFONT answers nothing): then a text is measured in
// the narrower of the template's font and the stock GUI font, so that only
// a text cut in either is reported.

// The fonts a control may draw with, usable in this process: its own for a
// control of this process; for one of another process, its font or the
// candidates above (none when the font cannot be made here).
std::vector<HGDIOBJ> ControlFonts(HWND control);

// The text of a list view's item (column 0) or sub-item, of this process or
// another.
std::string ListItemText(HWND list, int item, int column);

// The text of a tool tip's tool by its index (false when it has none of its
// own: a callback or a resource text), and the window the tool explains.
bool ToolTipText(HWND tip, int index, std::string* text, HWND* tool);

// The rows of a report list view whose texts do not fit their columns, by
// the list's own measure and the room it gives a text when it sizes a
// column to it.
std::vector<std::string> ListRowProblems(HWND list, const std::string& name);

// The problems less those listed as known faults (which are printed).
std::vector<std::string> KnownFaultsTakenOut(const std::vector<std::string>& problems);

// The problems of a menu and its sub-menus: an item without words, a
// placeholder, two items of one menu with the same "&" accelerator.
std::vector<std::string> MenuTextProblems(HMENU menu, const std::string& name);

// The "&" accelerator of a menu or control text, lower case; 0 when it has
// none ("&&" is a plain ampersand).
char Accelerator(const std::string& text);

// While the action runs, the first pop-up menu it opens (a context menu
// tracked by TrackPopupMenu, a drop-down of the menu bar) is checked and
// closed: its words, and each entry measured in the font it is drawn in
// (the default entry in bold) against the room the open menu gives it; the
// owner-drawn entries of a frame's menus with the drawer's texts and layout.
// Answers the problems; *opened tells whether a menu opened at all.
std::vector<std::string> ContextMenuProblems(const std::function<void()>& action, const std::string& name, bool* opened,
                                             const CBCT_Menu* drawer = nullptr);

// Every dialog template of the framework and the test program whose text
// walk opens it (tests/<program>/*Texts_test.cpp); tests/res checks that
// the table names every template the resources hold.
struct WalkedTemplate {
    int id;
    const char* program;
};
extern const WalkedTemplate kWalkedTemplates[];
extern const size_t kWalkedTemplateCount;
// The templates the table gives the program.
std::vector<int> TemplatesWalkedBy(const std::string& program);

// The text walk of a test program: each window looked at is checked (a
// test failure for each problem), shown and kept as shots/texts_<name>.png,
// and its dialog template counted; at the end every template the table gives
// the program must have been looked at.
class TextWalk {
public:
    static void Look(HWND window, int templateId, const std::string& name);
    // A template seen without a window of its own (a page shown with its
    // dialog, a pane of a window looked at).
    static void Seen(int templateId) { Store().insert(templateId); }
    static void ExpectEveryTemplateOf(const std::string& program);

private:
    static std::set<int>& Store();
};

}  // namespace corvane_test

#endif
