#ifndef OVKXLAYERDISP_H
#define OVKXLAYERDISP_H
// Layer display: draws a layer of drawing objects into a device context
// through the library's display object, under a view that maps layer
// coordinates to window coordinates, and moves objects while repainting
// only what a move uncovers (ScrollDC shifts what is already on screen).
// A layer display belongs to the thread of its window.
#include <stdint.h>

#include "OvkZArea.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "afxgdi.h"

class OvkXTccbDisp;
class OvkZBSBase;
class OvkZLayer;
class OvkZRectList;
class OvkZTccb;

// Something drawn over the composed picture (handles, guides): an element
// of the layer display's overlay list, which owns it.
class OvkXLayerOverlay : public OvkZListElement {
public:
    ~OvkXLayerOverlay() override { }
    // Whether it shows within the rectangles of the list under the view.
    virtual bool Touches(OvkZRectList& list, const OvkZZoomTransform& view) = 0;
    // Draws itself into the DC for the transform, within the list's rectangles.
    virtual void Draw(CDC* dc, const OvkZZoomTransform& transform, OvkZRectList& list) = 0;
};

class OvkXLayerDisp {
public:
    // The identity view and work transform; the display is not owned.
    explicit OvkXLayerDisp(OvkXTccbDisp* display);
    // Deletes the work buffer through its section and every overlay.
    virtual ~OvkXLayerDisp();
    OvkXLayerDisp(const OvkXLayerDisp&) = delete;
    OvkXLayerDisp& operator=(const OvkXLayerDisp&) = delete;

    // Draws a list of rendering results (OvkZBSRenderingResultElement), the
    // last first: the last display call's result, 0 for an empty list.
    virtual OvkZResult DrawResults(CDC* dc, OvkZList* results);
    // Redraws a rectangle (a list of them) of the layer. While the layer is
    // being rendered already, the rectangles are filled with the DC's
    // background colour instead.
    OvkZResult DrawLayerRect(CDC* dc, const OvkZRect& rect, OvkZLayer* layer);
    OvkZResult DrawLayerRect(CDC* dc, const RECT& rect, OvkZLayer* layer);
    OvkZResult DrawLayerRegion(CDC* dc, OvkZRectList* list, OvkZLayer* layer);
    // The object's rectangle in the view.
    OvkZRect GetLayerRect(OvkZBSBase* object) const;

    // Moves the object a position code names by (dx, dy) window pixels,
    // shifting the window's pixels when nothing else is affected, and adds
    // the rectangles to repaint to update. area (null: the object's
    // rectangle within the clip rectangle and where it comes from) is what
    // moves. 0, or -25000 when the code names no object.
    OvkZResult ScrollObject(CDC* dc, OvkZLayer* layer, double dx, double dy, const OvkZRect& clip, const OvkZRect* area,
                            OvkZRectList* update, int position);
    // ScrollObject, then the redraw of what it left to repaint.
    OvkZResult MoveObject(CDC* dc, OvkZLayer* layer, double dx, double dy, const OvkZRect& clip, const OvkZRect* area,
                          int position);
    OvkZResult MoveObject(CDC* dc, OvkZLayer* layer, int dx, int dy, const OvkZRect& clip, const OvkZRect* area,
                          int position)
    {
        return MoveObject(dc, layer, static_cast<double>(dx), static_cast<double>(dy), clip, area, position);
    }
    // Every object of a group (owner tag), bottom first, then one redraw.
    OvkZResult MoveGroup(CDC* dc, OvkZLayer* layer, double dx, double dy, const OvkZRect& clip, int32_t group,
                         const OvkZRect* area);
    OvkZResult MoveGroup(CDC* dc, OvkZLayer* layer, int dx, int dy, const OvkZRect& clip, int32_t group,
                         const OvkZRect* area)
    {
        return MoveGroup(dc, layer, static_cast<double>(dx), static_cast<double>(dy), clip, group, area);
    }

    const OvkZZoomTransform& GetView() const { return m_view; }
    void SetView(const OvkZZoomTransform& view) { m_view = view; }
    OvkXTccbDisp* GetDisplay() const { return m_display; }
    void SetDisplay(OvkXTccbDisp* display) { m_display = display; }
    bool GetWorkBufferFlag() const { return m_workFlag != 0; }
    void SetWorkBufferFlag(bool on) { m_workFlag = on ? 1 : 0; }
    // Takes the work buffer (deleted through its section with the layer
    // display, or when another one replaces it) and its transform.
    void SetWorkBuffer(OvkZTccb* buffer, const OvkZZoomTransform& transform);
    OvkZTccb* GetWorkBuffer() const { return m_workBuffer; }
    // Deletes the work buffer now.
    void DeleteWorkBuffer();
    // Appends an overlay, which the layer display then owns.
    void AddOverlay(OvkXLayerOverlay* overlay) { m_overlays.AddTail(overlay); }
    OvkZList& GetOverlays() { return m_overlays; }

private:
    // The view as the drawing objects take it.
    OvkZAreaScale ViewScale() const;
    static uint32_t CopyHook(void* context, CDC* target, const OvkZRect& rect, const OvkZPoint& point, CDC* memory);
    static uint32_t FillHook(void* context, CDC* target, const OvkZRect& rect, COLORREF* colour);
    void DrawOverlays(CDC* dc, const OvkZZoomTransform& transform, const OvkZRect& rect);
    OvkZResult DrawOneResult(CDC* dc, class OvkZBSRenderingResultElement* result, bool* stop);
    // The object's area as ScrollObject forms it when none is given.
    OvkZRect MoveArea(OvkZBSBase* object, double dx, double dy, const OvkZRect& clip) const;
    // Reads one pixel at the centre of the area within the clip rectangle,
    // which makes GDI finish the drawing.
    void ReadBack(CDC* dc, OvkZBSBase* object, const OvkZRect& clip);

    OvkZZoomTransform m_view;
    OvkXTccbDisp* m_display;  // not owned
    int32_t m_workFlag = 0;
    OvkZList m_overlays;               // of OvkXLayerOverlay, owned
    OvkZTccb* m_workBuffer = nullptr;  // owned; deleted through its section
    OvkZZoomTransform m_workTransform;
};

#endif
