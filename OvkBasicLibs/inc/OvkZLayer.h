#ifndef OVKZLAYER_H
#define OVKZLAYER_H
// A layer: the ordered drawing objects placed over a picture (index 0 at the
// bottom), with a current position, an optional name and the appendix it
// shares with its objects. The layer decides where new objects go, lets them
// share identical data with the objects present, and reports what has to be
// repainted after an insertion.
#include <stdint.h>

#include "OvkZArea.h"
#include "OvkZBSBase.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"

class OvkZRectList;
class OvkZTccb;
class OvkZTccbAppendix;
class OvkZTccbElementSaveTable;

// An object a layer may carry for its owner: cloned with the layer, deleted
// with it. The layer does not interpret it.
class OvkZLayerExtra {
public:
    virtual ~OvkZLayerExtra() { }
    virtual OvkZLayerExtra* Clone() const = 0;  // null when memory is short
};

// Owns its objects, its name, its extra object and its image buffer, and
// holds one reference to its appendix. One thread at a time; no lock.
class OvkZLayer : public OvkZListElement {
public:
    // Position codes, accepted wherever a position is asked for; 0 and above
    // name a position.
    enum : int {
        kCurrent = -1,       // the current position
        kLast = -2,          // the last object (inserting: after it)
        kAfterCurrent = -3,  // the object after the current one (inserting without one: 0)
    };

    explicit OvkZLayer(const char* name = nullptr);
    // A copy with clones of every object (sharing data among themselves),
    // the same appendix, and a duplicate of the image buffer. A copy that
    // could not clone every object is incomplete.
    OvkZLayer(const OvkZLayer& other);
    OvkZLayer& operator=(const OvkZLayer&) = delete;
    ~OvkZLayer() override;

    // A heap copy; null when memory is short or the copy is incomplete.
    virtual OvkZLayer* Clone() const;
    bool IsComplete() const { return m_complete; }

    const char* GetName() const { return m_name; }
    // A text of at least one character is copied; anything else leaves none.
    void SetName(const char* name);

    int GetCount() const { return m_objects.GetCount(); }
    // The object a position or a position code names: kAfterCurrent the
    // object after the current one (the first without a current one),
    // kLast the last, kCurrent the current one; null when the code or the
    // position it gives lies outside 0..count-1.
    OvkZBSBase* GetObjectAt(int code);
    // The layer's object list (the objects' owner list).
    OvkZList* GetObjectList() { return &m_objects; }

    int GetCurrent() const { return m_current; }
    // -1 (none) or a position of an object; false and no change otherwise.
    bool SetCurrent(int position);
    // The position a code names, or -1 when it names no object.
    int ResolveIndex(int code) const;

    // The rectangle of the object a code names in the view's coordinates;
    // all zero when the code names no object.
    OvkZRect GetObjectRect(const OvkZAreaScale* view, int code);
    OvkZRect GetObjectRectAt(const OvkZAreaScale* view, int position);
    // The union of the non-empty rectangles of all objects (of one group).
    OvkZRect GetTotalRect(const OvkZAreaScale* view);
    OvkZRect GetGroupRect(int32_t group, const OvkZAreaScale* view);

    // Inserts an object the layer then owns. With the share flag each
    // object present is first offered to it (OvkZBSBase::Optimize). With a
    // rectangle list, the parts of the new object's rectangle that no object
    // above it covers are appended to it. -21000 for a position out of range
    // (nothing changes); an error of sharing or inserting leaves the object
    // the caller's.
    [[nodiscard]] OvkZResult InsertObject(OvkZBSBase* object, int code, OvkZRectList* repaint,
                                          const OvkZAreaScale* view, bool share, OvkZTccbElementSaveTable* table);

    // Holds the appendix (null: none) and hands it to every object; the
    // first object's error is answered.
    OvkZResult SetAppendix(OvkZTccbAppendix* appendix);
    OvkZTccbAppendix* GetAppendix() const { return m_appendix; }

    // Whether an object other than (above) the one the code names shows
    // within the rectangles of the list. The objects consume the list.
    bool IsHitByOther(OvkZRectList* list, int value, int code, const OvkZAreaScale* view);
    bool IsHitAbove(OvkZRectList* list, int value, int code, const OvkZAreaScale* view);

    // The object above the position takes away from the list what it and
    // every object above it cover; 0 when no object lies above.
    OvkZResult ClipAbove(OvkZRectList* list, int position, const OvkZAreaScale* view);
    // ClipAbove for the object a position code names (GetObjectAt's
    // reading of the codes); -21000 when the code names no object.
    OvkZResult OccludeAfter(int code, OvkZRectList* list, const OvkZAreaScale* view);

    // Renders the objects of the layer that fall into the area onto the
    // target: the top object brackets the render (BeginRender with the
    // tracking byte, EndRender whatever happens), its Render fills a local
    // result list with the layer's render mode, and the results are
    // composed from the last to the first. A layer without objects composes
    // one element without picture. 0 or the first failing code; -10002
    // without a layer or target.
    [[nodiscard]] static OvkZResult RenderToTccb(OvkZTccb* target, const OvkZRect& area, OvkZLayer* layer,
                                                 const OvkZAreaScale* view, bool blendFirst, uint8_t tracking);
    // Appends to the result list, rectangle by rectangle, what the objects
    // show there (the top object's Render); without objects one element
    // without picture per rectangle. 0 or the first failing code.
    [[nodiscard]] OvkZResult RenderRegions(OvkZList* results, OvkZRectList* rects, const OvkZAreaScale* view,
                                           int32_t renderMode);

    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }
    int32_t GetRenderLevel() const { return m_renderLevel; }
    void SetRenderLevel(int32_t level) { m_renderLevel = level; }
    OvkZLayerExtra* GetExtra() const { return m_extra; }
    void SetExtra(OvkZLayerExtra* extra);  // the layer owns it from now on
    OvkZTccb* GetTccb() const { return m_tccb; }
    void SetTccb(OvkZTccb* buffer);  // the layer owns it from now on

private:
    // The positions recorded by the topmost object's hit test; false when
    // nothing was hit or no array could be had.
    template <class Pred> bool AnyHit(OvkZRectList* list, int value, int code, const OvkZAreaScale* view, Pred pred);
    void DeleteTccb();
    // The position GetObjectAt reads from a code, or -1.
    int CodePosition(int code) const;

    bool m_complete = true;
    OvkZList m_objects;  // of OvkZBSBase, owned
    int32_t m_current = -1;
    OvkZLayerExtra* m_extra = nullptr;  // owned
    char* m_name = nullptr;             // owned
    int32_t m_value = 0;
    OvkZTccb* m_tccb = nullptr;  // owned; deleted through its section
    int32_t m_renderLevel = OvkZBSBase::kOwnRenderMode;
    OvkZTccbAppendix* m_appendix = nullptr;  // one reference held
};

#endif
