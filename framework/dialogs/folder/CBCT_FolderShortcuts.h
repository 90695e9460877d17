#ifndef CORVANE_CBCT_FOLDERSHORTCUTS_H
#define CORVANE_CBCT_FOLDERSHORTCUTS_H
// What every dialog with a folder tree does alike (the folder chooser, save
// and convert, card import): the application's folder shortcuts as a pop-up
// menu under a button, the menu's commands showing a shortcut's folder in the
// tree, Enter ending the tree's in-place name edit, and the tree's own
// notices handed back to it. The application view's folder tree uses the
// last too.
#include "afx.h"

class CBCT_ApplicationApp;
class CBCT_FileTree;

class CBCT_FolderShortcuts {
public:
    // Command ids of the menu's entries: first, first + 1, ...
    static const UINT kFirstCommand = 60000;

    // Replaces *menu (destroyed when set) by a new pop-up of the shortcuts'
    // names and tracks it under the button for the owner; without shortcuts
    // *menu stays null.
    static void TrackMenu(CWnd* owner, HWND button, const CBCT_ApplicationApp* app, HMENU* menu);

    // A command of that menu: kNotShortcut for any other command, kShown when
    // the tree now shows the shortcut's folder, kFolderGone when the folder no
    // longer exists (the caller shows text 40056).
    enum CommandResult { kNotShortcut, kShown, kFolderGone };
    static CommandResult OnCommand(UINT id, int code, void* extra, void* handlerInfo, const CBCT_ApplicationApp* app,
                                   CBCT_FileTree& tree);

    // Enter in the tree's name editor: the focus goes back to the tree, which
    // ends the edit and keeps the typed name. TRUE when the key was taken.
    static BOOL EndNameEditOnEnter(const MSG* msg, CBCT_FileTree& tree);

    // The tree's own notices among the owner's registered notifications
    // (a device arrived or left, the watch priority changed): handed back to
    // the tree, which updates its drives or its watch. TRUE when the code was
    // one of them (the caller answers 0), FALSE for any other code.
    static BOOL ForwardTreeNotice(WPARAM code, LPARAM data, CBCT_FileTree& tree);
};

#endif
