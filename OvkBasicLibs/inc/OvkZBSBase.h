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

class OvkZFileFormat;
class OvkZImageFileIOLayerInfo;
class OvkZProgress;
class OvkZRectList;
class OvkZTccb;
class OvkZTccbAppendix;
class OvkZTccbElementSaveTable;

// The opacity of a drawing object: its blend holder.
typedef OvkZBlendHolder OvkZBSOpacity;

// Opaque data a drawing object may carry for its owner: an identifier and a
// block of bytes, stored after the object's opacity block as a 12-byte
// header (version 1, identifier, size) and the bytes. Owns its block.
class OvkZBSAppendix {
public:
    static const int kHeaderSize = 12;

    OvkZBSAppendix() { }
    OvkZBSAppendix(const OvkZBSAppendix&) = delete;
    OvkZBSAppendix& operator=(const OvkZBSAppendix&) = delete;
    virtual ~OvkZBSAppendix();

    // A copy with its own block; null when memory is short.
    virtual OvkZBSAppendix* Clone() const;
    // Reads the header and the block from the current position: 54828
    // (-10708) for another version, -10715 for a negative size or one that
    // runs past the end of the file, or the read's code. The old block is
    // freed first.
    [[nodiscard]] virtual OvkZResult ReadFrom(OvkZFileFormat* file);
    // Writes the header and the block; the storage kind is not used here.
    [[nodiscard]] virtual OvkZResult WriteTo(OvkZFileFormat* file, int32_t storageKind) const;

    int32_t GetId() const { return m_id; }
    int32_t GetSize() const { return m_size; }
    const uint8_t* GetData() const { return m_data; }  // null when empty
    // Keeps a copy of size bytes; -10002 for a negative size or null data
    // with a positive size, -10003 when memory is short (nothing changes).
    [[nodiscard]] OvkZResult SetData(int32_t id, const void* data, int32_t size);

private:
    int32_t m_id = -1;
    int32_t m_size = 0;
    uint8_t* m_data = nullptr;  // owned
};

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
    // Draws the element's entries in index order into its area of the target
    // (a 32-bit image buffer) through OvkFZoom::ZoomTccb. The first entry
    // with a picture is copied, and made opaque when it has no opacity;
    // later entries are blended through their object's tables. With
    // blendFirst, a first picture that follows an entry without picture is
    // blended as well. 0 or the first failing code.
    [[nodiscard]] static OvkZResult Compose(OvkZTccb* target, const OvkZBSRenderingResultElement* element,
                                            bool blendFirst);
    // The zoom quality of a render mode: 2 and 3 resample, others copy (1).
    static int QualityOfRenderMode(int32_t renderMode) { return renderMode == 2 || renderMode == 3 ? renderMode : 1; }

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
    // Stored form: an 816-byte header, a 280-byte opacity block, then the
    // appendix when there is one (OvkZBSBaseIO.cpp).
    static const int kRecordHeaderSize = 816;
    static const int kOpacityBlockSize = 280;
    static const int kNameFieldSize = 512;
    // Layer-information kind of objects whose pictures are stored as JPEG.
    static constexpr int32_t kJpegStorage = 2;
    static const int32_t kDefaultJpegQuality = 75;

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
    // Removes from the list what this object covers (its GetRect unless it
    // is transparent) and passes the list to the object above. 0 or an
    // error.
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

    // Largest and smallest sizes of the object (30000 x 30000 and 0 x 0).
    virtual OvkZIntPair GetMaxSize() const { return OvkZIntPair(30000, 30000); }
    virtual OvkZIntPair GetMinSize() const { return OvkZIntPair(0, 0); }
    virtual bool IsSpecial() const { return false; }
    virtual OvkZRectW GetSourceRectW() const;
    // GetSourceRectW through the placement (and the view when given).
    virtual void GetRectW(OvkZRectW* out, const OvkZAreaScale* view) const;
    virtual OvkZRect GetSourceDrawRect() const { return GetSourceRect(); }
    virtual void GetDrawRect(OvkZRect* out, const OvkZAreaScale* view) const { GetRect(out, view); }

    void BeginUpdate() { m_updating = 1; }
    // Update, then the updating flag clears; Update's result.
    int16_t EndUpdate();
    bool IsUpdating() const { return m_updating != 0; }
    // Drops what the object keeps for drawing; the base has nothing: 1.
    virtual int16_t Update() { return 1; }

    // Stored form inside the current block of a layer document. ReadFrom
    // answers 0 or the first failure (another version: -10708; a header,
    // opacity block or setting that cannot be right: -10715 or -10002; a
    // read's code); a failed read changes nothing but what the opacity
    // block had set. The stream is left at the end of the opacity block.
    [[nodiscard]] virtual OvkZResult ReadFrom(OvkZFileFormat* file, OvkZProgress* progress,
                                              OvkZTccbElementSaveTable* table, bool restoreCreateNo);
    // storageKind -1 stands for the object's own layer-information kind.
    [[nodiscard]] virtual OvkZResult WriteTo(OvkZFileFormat* file, int32_t storageKind, OvkZTccbElementSaveTable* table,
                                             const OvkZImageFileIOLayerInfo* info, OvkZProgress* progress,
                                             bool writeCreateNo);
    // Number of 4,096-byte blocks of image data the object holds.
    virtual int32_t GetBlockCount() const { return 0; }
    virtual OvkZResult OptimizeBuffers(int /*argument*/) { return kOvkOk; }

    // The placement's origin; objects with an extent answer where their
    // top-left corner lands.
    virtual OvkZPointW GetPosition() const { return OvkZPointW(m_placement.originX, m_placement.originY); }
    // -10002 (nothing changes) when the scale is not positive.
    virtual OvkZResult SetPosition(const OvkZPointW& position);
    double GetScale() const { return m_placement.scale; }
    // -10002 (nothing changes) for a scale that is not positive.
    virtual OvkZResult SetScale(double scale);

    OvkZBSAppendix* GetAppendix() const { return m_appendix; }
    // Deletes the current appendix and takes the given one (may be null); 0.
    OvkZResult SetAppendix(OvkZBSAppendix* appendix);

    // Factors 0.1 .. 16 and size limits of at least 128 x 128; -10002 and no
    // change outside.
    static bool IsFactorInRange(double factor);
    static bool IsSizeLimitInRange(int32_t width, int32_t height);
    // The getters of pairs answer -10001 for a null pointer.
    double GetFactor() const { return m_factor; }
    OvkZResult SetFactor(double factor);
    OvkZResult GetSizeLimit(OvkZIntPair* out) const;
    OvkZResult SetSizeLimit(int32_t width, int32_t height);
    OvkZResult GetAuxSize(OvkZIntPair* out) const;
    OvkZResult SetAuxSize(int32_t a, int32_t b);
    double GetTrackingFactor() const { return m_trackingFactor; }
    OvkZResult SetTrackingFactor(double factor);
    OvkZResult GetTrackingSizeLimit(OvkZIntPair* out) const;
    OvkZResult SetTrackingSizeLimit(int32_t width, int32_t height);
    OvkZResult GetTrackingAuxSize(OvkZIntPair* out) const;
    OvkZResult SetTrackingAuxSize(int32_t a, int32_t b);
    // The factor and size limit in force: the tracking ones while tracking.
    double GetCurrentFactor() const { return IsTracking() ? m_trackingFactor : m_factor; }
    OvkZIntPair GetCurrentSizeLimit() const { return IsTracking() ? m_trackingLimit : m_limit; }

    // With kind 2 and an information the object's own becomes a copy of it;
    // the kind is taken in every case. 0.
    virtual OvkZResult SetLayerInfo(int32_t kind, const OvkZImageFileIOLayerInfo* info);
    // With a pointer, a new copy of the layer information the caller owns
    // (null when there is none or memory is short); answers the kind.
    int32_t GetLayerInfo(OvkZImageFileIOLayerInfo** out) const;
    int32_t GetLayerInfoKind() const { return m_layerInfoKind; }
    // The JPEG quality a layer information keeps (75 without one).
    static int32_t JpegQualityOf(const OvkZImageFileIOLayerInfo* info);

    virtual bool CanDispose() const { return false; }
    virtual OvkZResult ReadImageOnMemory() { return kOvkOk; }
    virtual void FreeCache() { }
    virtual OvkZResult ResetModified(uint8_t flag)
    {
        m_modified = flag;
        return kOvkOk;
    }
    bool IsModified() const { return m_modified != 0; }
    virtual int32_t GetStatus() const { return 0; }
    OvkZResult SetCreateNo(int32_t number)
    {
        m_CreateNo = number;
        return kOvkOk;
    }

    // Opacity 0..255 with the table rules of drawing objects: a set made for
    // opacity goes again when the object becomes opaque with alpha mode 0.
    void SetOpacityValue(uint8_t opacity);
    // 0x1000 nothing, 0x1001 no tables, any other value the set's kind.
    void SetOpacityTableKind(uint32_t kind);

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
    // The end of a hit test that hit this object: its index goes to the next
    // slot, then the list goes to the object below, less hidden when given
    // (0 without an object below).
    OvkZResult ReportHit(int32_t* indices, int* count, OvkZRectList* list, int alphaTest, const OvkZAreaScale* view,
                         const OvkZRect* margin, const OvkZRect* hidden);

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
    double m_factor = 1.0;
    double m_trackingFactor = 1.0;
    OvkZIntPair m_limit{30000, 30000};
    OvkZIntPair m_trackingLimit{30000, 30000};
    OvkZIntPair m_auxSize{64, 64};
    OvkZIntPair m_trackingAuxSize{0, 0};
    OvkZBSAppendix* m_appendix = nullptr;  // owned
    int32_t m_layerInfoKind = 1;
    OvkZImageFileIOLayerInfo* m_layerInfo = nullptr;  // owned
    OvkZZoomTransform m_placement;
    uint8_t m_visible = 1;
    uint8_t m_transparent = 0;
    uint8_t m_updating = 0;
    uint8_t m_modified = 0;
    OvkZTccbAppendix* m_sharedBuffers = nullptr;  // one reference held
};

#endif
