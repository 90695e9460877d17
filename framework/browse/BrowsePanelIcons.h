#ifndef CORVANE_BROWSEPANELICONS_H
#define CORVANE_BROWSEPANELICONS_H
// Shared by the browse window's panels and image windows (folder-internal):
// their icons and cursors, loaded once a process. The same palette or bar is
// made by several owners (the form view, the control view, the application
// view, the display pane), and a load costs about a millisecond under Wine.
#include "afx.h"

namespace browse_panel {

// The icon resource `id` of the resource module at `size` x `size` pixels.
// The first call loads it; every later call with the same module, id and
// size answers the same handle. The handle is shared by every window that
// shows it and stays valid until the process ends: no caller destroys it.
// Null when the resource cannot be loaded (tried again at the next call).
// Any thread (the cache is locked).
HICON SharedIcon(UINT id, int size);

// The cursor resource `id` at 32 x 32 pixels, by the same rules.
HCURSOR SharedCursor(UINT id);

}  // namespace browse_panel

#endif
