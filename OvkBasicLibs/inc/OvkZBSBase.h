#ifndef OVKZBSBASE_H
#define OVKZBSBASE_H
// Drawing objects: the common base of the items of a layer (pictures, styled
// texts and other kinds placed over a picture) with the operations a layer
// calls on them, and the rendering result that objects append to a result
// list when they are asked what an area looks like.
//
// Objects of a layer sit in the layer's object list, index 0 at the bottom.
// Rendering, hit-testing and the render brackets travel downwards (to the
// object below), the subtraction of covered areas travels upwards.
#include <stdint.h>

#include "OvkZArea.h"
#include "OvkZBlendHolder.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZObject.h"

class OvkZRectList;
class OvkZTccb;
class OvkZTccbAppendix;
class OvkZTccbElementSaveTable;

// The opacity of a drawing object: its blend holder.
typedef OvkZBlendHolder OvkZBSOpacity;

// One rendering result: an area rectangle and up to 64 entries, each a
// picture (or none) with the transform that places it, its render mode, the
// kind of the object that made it and that object's opacity. An element of a
// result list; the list's owner deletes the elements.
class OvkZBSRenderingResultElement : public OvkZListElement {
public:
    static const int kMaxEntries = 64;

    OvkZBSRenderingResultElement(const OvkZRect& rect, const OvkZZoomTransform& transform, OvkZTccb* picture,
                                 int32_t renderMode, int32_t kind, OvkZBSOpacity* opacity);
    ~OvkZBSRenderingResultElement() override { }

    // Makes an element with these values and appends it to the list; false
    // when memory is short.
    static bool Append(OvkZList* list, const OvkZRect& rect, const OvkZZoomTransform& transform, OvkZTccb* picture,
                       int32_t renderMode, int32_t kind, OvkZBSOpacity* opacity);
    // Fills the next free entry; false when all 64 are taken.
    bool AddEntry(const OvkZZoomTransform& transform, OvkZTccb* picture, int32_t renderMode, int32_t kind,
                  OvkZBSOpacity* opacity);

    OvkZRect GetRect() const { return m_rect; }
    int GetCount() const { return m_count; }
    const OvkZZoomTransform& GetTransform(int i) const { return m_transforms[i]; }
    OvkZTccb* GetPicture(int i) const { return m_pictures[i]; }
    int32_t GetRenderMode(int i) const { return m_renderModes[i]; }
    int32_t GetKind(int i) const { return m_kinds[i]; }
    OvkZBSOpacity* GetOpacity(int i) const { return m_opacities[i]; }

private:
    OvkZRect m_rect;
    int32_t m_count = 1;
    OvkZZoomTransform m_transforms[kMaxEntries];
    OvkZTccb* m_pictures[kMaxEntries] = {};  // not owned
    int32_t m_renderModes[kMaxEntries] = {};
    int32_t m_kinds[kMaxEntries] = {};
    OvkZBSOpacity* m_opacities[kMaxEntries] = {};  // not owned
};

// The base of drawing objects: creation number, owner tag (the group number
// of a layer's objects), name, opacity, render settings, placement, flags
// and a reference to the layer's shared buffer set. The layer that holds an
// object owns it and deletes it.
class OvkZBSBase : public OvkZListElement, public OvkZObjContents {
public:
    // The render mode that lets each object use its own setting.
    static const int32_t kOwnRenderMode = 1000;

    OvkZBSBase();
    // Copies all but the owner list, the pinned, tracking, rendering and
    // modified states; keeps the creation number; shares the buffer set.
    OvkZBSBase(const OvkZBSBase& other);
    OvkZBSBase& operator=(const OvkZBSBase&) = delete;
    ~OvkZBSBase() override;

    // Neighbours in the owner list (index 0 at the bottom); null without a
    // list, when not found, or at the end.
    virtual OvkZBSBase* GetNextObject() const;
    virtual OvkZBSBase* GetPrevObject() const;
    // This object's index in its owner list; -1 when not found or without list.
    virtual int GetIndexInLayer() const;
    virtual int32_t GetKind() const { return 0; }
    virtual const char* GetName() const { return m_name; }
    // A null or empty text leaves no name.
    virtual void SetName(const char* name);
    // A heap copy (the copy constructor); null when memory is short.
    virtual OvkZBSBase* Clone() const;

    // The placement maps object coordinates to layer coordinates. Without a
    // view the placement becomes the transform; with one, the transform is
    // taken as view coordinates and mapped back into the layer. A resulting
    // scale that is not positive gives the identity.
    virtual void SetPlacement(const OvkZZoomTransform& transform, const OvkZAreaScale* view);
    // The placement, followed by the view when one is given.
    virtual void GetPlacement(OvkZZoomTransform* out, const OvkZAreaScale* view) const;
    // The extent in the object's own coordinates; the base has none.
    virtual OvkZRect GetSourceRect() const { return OvkZRect(); }
    // The extent in layer (or view) coordinates; the base answers the empty
    // rectangle.
    virtual void GetRect(OvkZRect* out, const OvkZAreaScale* view) const;

    virtual void SetTransparent(bool transparent) { m_transparent = transparent; }
    // Whether the objects below show through this one.
    virtual bool IsTransparent() const { return m_transparent; }
    virtual void SetVisible(bool visible) { m_visible = visible; }
    virtual bool IsVisible() const { return m_visible; }
    virtual OvkZBSOpacity* GetOpacity() { return &m_opacity; }

    // Lets this object take over identical image data from another object of
    // the layer, recording replacements in the save table; 0 or an error.
    // The base shares nothing and answers 0.
    virtual OvkZResult Optimize(OvkZBSBase* other, int flag, OvkZTccbElementSaveTable* table);
    // Removes from the list what this object covers and passes the list to
    // the object above; the base only passes it on. 0 or an error.
    virtual OvkZResult SubtractCovered(OvkZRectList* list, const OvkZAreaScale* view);
    // Records in indices (raising *count) the layer index of each object,
    // from this one downwards, that shows within the rectangles of the list,
    // each object consuming the parts of the list it covers. The base passes
    // the call to the object below while the list is not empty.
    virtual OvkZResult HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest,
                               const OvkZAreaScale* view, const OvkZRect* margin);
    // Appends to the result list what this object and those below it show
    // in the area; see OvkZBSBase.cpp.
    virtual OvkZResult Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode);
    // Marks this object and every object below it as being rendered; -1
    // without marking when this object is already marked.
    virtual OvkZResult BeginRender(uint8_t tracking);
    virtual OvkZResult EndRender();
    // Gives cached pictures back when memory is short: 0 when something was
    // freed; the base has nothing and answers 1.
    virtual int16_t ReleaseCache() { return 1; }

    // Drops the reference to the current set and holds one to the given one
    // (null: none); 0.
    virtual OvkZResult SetSharedBuffers(OvkZTccbAppendix* buffers);
    virtual OvkZTccbAppendix* GetSharedBuffers() const { return m_sharedBuffers; }

    int32_t GetCreateNo() const { return m_CreateNo; }
    int32_t NewCreateNo();
    int32_t GetOwnerTag() const { return m_ownerTag; }  // the group number, -1 for none
    void SetOwnerTag(int32_t tag) { m_ownerTag = tag; }
    OvkZList* GetOwnerList() const { return m_ownerList; }  // not owned
    void SetOwnerList(OvkZList* list) { m_ownerList = list; }
    bool IsRendering() const { return m_rendering != 0; }
    bool IsTracking() const { return m_trackingMode != 0 && m_pinned == 0; }
    void Pin() { m_pinned = 1; }
    void Unpin() { m_pinned = 0; }
    int32_t GetRenderMode() const { return m_renderMode; }
    void SetRenderMode(int32_t mode) { m_renderMode = mode; }
    int32_t GetTrackingRenderMode() const { return m_trackingRenderMode; }
    void SetTrackingRenderMode(int32_t mode) { m_trackingRenderMode = mode; }

protected:
    OvkZList* m_ownerList = nullptr;  // not owned; set by the layer
    int32_t m_CreateNo;
    int32_t m_ownerTag = -1;
    char* m_name = nullptr;  // owned
    OvkZBSOpacity m_opacity;
    uint8_t m_pinned = 0;
    int32_t m_renderMode = 1;
    int32_t m_trackingRenderMode = 1;
    uint8_t m_trackingMode = 0;
    uint8_t m_rendering = 0;
    OvkZZoomTransform m_placement;
    uint8_t m_visible = 1;
    uint8_t m_transparent = 0;
    uint8_t m_modified = 0;
    OvkZTccbAppendix* m_sharedBuffers = nullptr;  // one reference held
};

#endif
