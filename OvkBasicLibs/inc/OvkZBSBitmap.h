#ifndef OVKZBSBITMAP_H
#define OVKZBSBITMAP_H
// The bitmap drawing object: an image buffer placed over a layer, with an
// optional second buffer drawn over it and an optional appendix buffer. The
// buffers are held through reference-counted elements, so that objects and
// saved copies can share them.
#include <stdint.h>

#include "OvkZBSBase.h"
#include "OvkZGeometry.h"
#include "OvkZRectList.h"

class OvkZTccb;
class OvkZTccbElement;
class OvkZTccbElementFilter;

// Owns one reference to each of its elements and its drawing cache (a
// buffer of the first buffer's section holding the picture resampled to the
// view's scale, filled in 128-pixel squares while the object is inside an
// update bracket). One thread at a time; the cache's memory callback comes
// from the buffer section on that thread.
class OvkZBSBitmap : public OvkZBSBase {
public:
    // Element indices: 0 the first, 1 the second, any other the active one.
    static const int kActive = -1;

    // The first element wraps the buffer (none for null; the object owns
    // the buffer from now on); the second wraps a new empty buffer in the
    // buffer's section (a copy of its empty rectangle).
    explicit OvkZBSBitmap(OvkZTccb* buffer);
    // Shares the elements (one more reference each) and copies the flags and
    // the cache state; the copy gets its own duplicate of the cache.
    OvkZBSBitmap(const OvkZBSBitmap& other);
    ~OvkZBSBitmap() override;

    int32_t GetKind() const override { return 1; }
    OvkZBSBase* Clone() const override;
    // The first buffer's rectangle; with the second active, present and
    // visible, its rectangle (joined with the first's while the object is
    // visible and it is not empty).
    OvkZRect GetSourceRect() const override;
    // GetSourceRect through the placement and the view; an empty rectangle
    // is answered as it is.
    void GetRect(OvkZRect* out, const OvkZAreaScale* view) const override;
    // The second buffer's flags while it is active, the object's otherwise.
    void SetTransparent(bool transparent) override;
    bool IsTransparent() const override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    // The library's default opacity (opaque, no tables) while the second
    // buffer is active.
    OvkZBSOpacity* GetOpacity() override;
    // Drops the drawing cache: 0 when a cache buffer went, 1 when there was
    // none or a render is using it.
    int16_t Update() override;
    int16_t ReleaseCache() override { return Update(); }
    bool CanDispose() const override { return true; }
    // Asks each element to keep its source's bytes: the last negative
    // answer, else 0 when one of them kept something, else 1.
    OvkZResult ReadImageOnMemory() override;
    void FreeCache() override;

    // Appends what this object and those below show in the area; see
    // OvkZBSBitmap.cpp.
    OvkZResult Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode) override;
    OvkZResult HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest, const OvkZAreaScale* view,
                       const OvkZRect* margin) override;
    // Releases the cache from the render (dropping it outside an update
    // bracket), then the base's bracket.
    OvkZResult EndRender() override;

    // 4,096-byte blocks of the two elements and the appendix element (an
    // element not read yet counts its stored bytes).
    int32_t GetBlockCount() const override;
    // Takes over the other bitmap's elements that hold the same pictures,
    // recording the first and second ones in the save table; 0.
    OvkZResult Optimize(OvkZBSBase* other, int flag, OvkZTccbElementSaveTable* table) override;
    // Identical tiles within the active buffer, then between the appendix
    // buffer and it, share one block; the first failing code or 0.
    OvkZResult OptimizeBuffers(int argument) override;
    // The top-left corner of GetSourceRect through the placement.
    OvkZPointW GetPosition() const override;
    // Moves the placement (its scale kept) so that GetPosition becomes the
    // point; -10002 when the scale is not positive.
    OvkZResult SetPosition(const OvkZPointW& position) override;
    // Scales about GetPosition; -10002 for a scale that is not positive.
    OvkZResult SetScale(double scale) override;
    // Kind 2 marks the stored JPEG data for encoding again when the object
    // was not stored as JPEG or the new quality is lower; then the base.
    OvkZResult SetLayerInfo(int32_t kind, const OvkZImageFileIOLayerInfo* info) override;
    // Clears the modified marks of the elements, then the base's.
    OvkZResult ResetModified(uint8_t flag) override;
    bool NeedsReencode() const { return m_reencode != 0; }

    // Stored form (OvkZBSBitmapIO.cpp): a 24-byte prefix, the common record
    // and the element records. Reading fills the elements the object was
    // made with: 0, 1 cancelled, -10708 another prefix version, -10707 an
    // element to read into is missing, or the first failing code.
    [[nodiscard]] OvkZResult ReadFrom(OvkZFileFormat* file, OvkZProgress* progress, OvkZTccbElementSaveTable* table,
                                      bool restoreCreateNo) override;
    [[nodiscard]] OvkZResult WriteTo(OvkZFileFormat* file, int32_t storageKind, OvkZTccbElementSaveTable* table,
                                     const OvkZImageFileIOLayerInfo* info, OvkZProgress* progress,
                                     bool writeCreateNo) override;

    // Passes the rectangles (null: all) to the element's pending updates of
    // its processed buffer: 0 when that buffer went, 1 otherwise or without
    // element.
    int16_t SetUpdateRects(int index, OvkZRectList* rects);
    int16_t InvalidateFiltered(int index, OvkZRectList* rects) { return SetUpdateRects(index, rects); }
    // Fills rect of target (right and bottom exclusive) from source placed
    // by scale (null: 1:1): the raster's nearest-pixel copy without blending,
    // whatever the quality code asks for (2 and 3 as they are, any other code
    // as 0), so that it never resamples. 0 for an empty rectangle;
    // kOvkErrBadArgument without buffers or rect; else the copy's code. Reads
    // no state of the object.
    virtual OvkZResult DrawZoomedRect(OvkZTccb* source, OvkZTccb* target, const OvkZRect* rect,
                                      const OvkZZoomTransform* scale, int32_t qualityCode);
    // The element's private buffer for changing (the cache and pending
    // updates are dropped first); null without element.
    OvkZTccb* GetTccbForModify(int index = kActive);
    OvkZTccb* GetTccbAppendixForModify();

    OvkZTccb* GetCacheTccb() const { return m_cache; }  // null when none
    const OvkZRectList& GetCacheRegion() const { return m_cacheRegion; }
    const OvkZZoomTransform& GetCacheTransform() const { return m_cacheTransform; }
    // The cache's dispose request: 1 for any buffer but the cache; else the
    // cache goes with the pending updates of both elements, and the answer is
    // Update's when both of those answered non-zero, else 0.
    int16_t DisposeRequestFunc(OvkZTccb* buffer);
    static bool MemoryCallback(void* data, OvkZTccb* buffer);

    // The element's buffer (read from its file when needed), or null.
    OvkZTccb* GetTccb(int index = kActive);
    // Replaces the element by one wrapping the buffer (none for null); 0, or
    // -10003 when no element can be made (the buffer stays the caller's).
    OvkZResult SetTccb(OvkZTccb* buffer, int index = kActive);
    // The rectangle of that element's buffer; empty without one.
    OvkZRect GetElementRect(int index) const;
    OvkZResult SetTccbAppendix(OvkZTccb* buffer);
    OvkZTccb* GetTccbAppendix();
    // Makes the second buffer (flag set) or the first the active one.
    void SetSecondActive(bool second);
    bool IsSecondActive() const { return m_active != 0; }
    // Whether the second element exists and its rectangle is not empty.
    bool HasSecond() const;
    // Attaches the operation to the element (the element keeps its own
    // shared copy) and drops the element's processed buffer; the element's
    // answer, or -1 without element.
    OvkZResult SetElementOperation(const OvkZTccbElementFilter* operation, int index = kActive);

private:
    int Resolve(int index) const { return index == 0 || index == 1 ? index : m_active; }
    // The buffer whose pixels show at the active index: the processed one
    // when an operation is attached.
    OvkZTccb* ShownTccb(int index, const OvkZRect* rect);
    OvkZResult RenderPart(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode,
                          bool useSecond);
    OvkZResult RenderBelow(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode,
                           bool useSecond);

    void Register(OvkZTccb* cache);
    // Fills the parts of the cache that the visible part V (view
    // coordinates) needs; false when there is no cache to use.
    OvkZResult FillCache(OvkZTccb* buffer, const OvkZRect& shown, const OvkZZoomTransform& full, int32_t mode,
                         bool* used);

    OvkZTccbElement* m_elements[2] = {};  // one reference each
    OvkZRectList m_cacheRegion;           // filled parts, cache coordinates
    OvkZZoomTransform m_cacheTransform;   // object to cache, as last filled
    OvkZTccb* m_cache = nullptr;          // owned; deleted through its section
    uint8_t m_cacheInUse = 0;
    OvkZTccbElement* m_appendixElement = nullptr;  // one reference
    int32_t m_active = 0;
    uint8_t m_reencode = 0;
    uint8_t m_secondVisible = 1;
    uint8_t m_secondTransparent = 1;
};

#endif
