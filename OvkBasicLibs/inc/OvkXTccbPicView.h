#ifndef OVKXTCCBPICVIEW_H
#define OVKXTCCBPICVIEW_H
// The picture view through which the image window shows a layer of drawing
// objects: zooming an object (or its group) about a point, fitting an
// object into the view, and dragging an object (or its group) with the
// mouse. Each operation changes the objects' placements and repaints just
// the screen area that changed, through the view's layer display. Window
// thread only.
#include <windows.h>
#include <stdint.h>

#include "OvkYFile.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"

class CDC;
class OvkXLayerDisp;
class OvkZLayer;

class OvkXTccbPicView {
public:
    typedef void (*MovedCallback)(void* data, OvkZLayer* layer);

    OvkXTccbPicView() = default;
    OvkXTccbPicView(const OvkXTccbPicView&) = delete;
    OvkXTccbPicView& operator=(const OvkXTccbPicView&) = delete;

    // Sets the object's scale (with group, the scales of every object with
    // its group number, in proportion) so that the fixed point (null: the
    // view's centre) keeps its place in the picture, then repaints what
    // changed. 0 or the drawing result; kOvkErrLayerNoObject (16-bit 40536); -10002 for a
    // scale that is not positive (nothing changes).
    OvkZResult ZoomTo(CDC* dc, OvkZLayer* layer, double scale, const OvkZPoint* fixed, int code, bool group);
    // Fits the object into the view, centred, at a scale of at most 16;
    // draws with a DC (0 without one). kOvkErrLayerNoObject (16-bit 40536).
    OvkZResult FitObject(CDC* dc, OvkZLayer* layer, int code);
    // Drags the object (or its group) from the start point while the mouse
    // button holds (mode 0 the first, 1 the second, other: either), inside
    // the drag bounds; a waiting left double-click ends it at once, a right
    // one as soon as it arrives. *moved tells whether the placement changed.
    // 0; kOvkErrLayerNoObject (16-bit 40536).
    OvkZResult DragObject(CDC* dc, int x, int y, OvkZLayer* layer, int buttonMode, uint8_t* moved, int code,
                          bool group);

    // The display part, read by the display layer. A new view starts with
    // the settings 50 and 2 (the image window sets 100 and 3 when it binds
    // the view), three further settings 0, a count of 256 and a later value
    // 0.
    int32_t displaySetting = 50;
    int32_t displayMode = 2;
    int32_t displayExtra[3] = {0, 0, 0};
    int32_t displayCount = 256;
    int32_t displayLater = 0;

    OvkXLayerDisp* layerDisplay = nullptr;  // not owned
    OvkZRect view;                          // the visible area, window pixels
    OvkZRect dragBounds;                    // a dragged rectangle stays inside
    MovedCallback movedCallback = nullptr;
    void* movedData = nullptr;
    HWND window = nullptr;
    // Four further fields of the display layer, cleared on creation.
    intptr_t displayTrailing[4] = {0, 0, 0, 0};
    OvkYAsyncKey keys;  // last member
};

#endif
