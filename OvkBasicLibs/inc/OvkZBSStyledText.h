#ifndef OVKZBSSTYLEDTEXT_H
#define OVKZBSSTYLEDTEXT_H
// The styled-text drawing object: an editable styled-text document shown
// over a picture. The text is drawn into a cache buffer at the resolution
// the view and the object's render settings ask for, and the cache is handed
// to the composition like any other object's picture.
#include <stdint.h>

#include "OvkZBSBase.h"
#include "OvkZGeometry.h"
#include "OvkZRectList.h"
#include "OvkZStyledText.h"

class OvkZTccb;

// Object coordinates are the document's coordinates at scale 1. Owns its
// cache buffer and its document. One thread at a time; the cache's memory
// callback comes from the buffer section on that thread.
class OvkZBSStyledText : public OvkZBSBase {
public:
    static constexpr int32_t kKind = 28;

    // The cache is the buffer (owned from now on; null leaves the object
    // without cache, drawing nothing), registered for the memory callback.
    // The object starts inside an update bracket so that its cache lives
    // from one render to the next.
    explicit OvkZBSStyledText(OvkZTccb* cache);
    // Copies the base, the cache state and the document; the copy gets its
    // own duplicate of the cache (sharing tiles).
    OvkZBSStyledText(const OvkZBSStyledText& other);
    // A cache in use by a running render stays with its section.
    ~OvkZBSStyledText() override;

    int32_t GetKind() const override { return kKind; }
    OvkZBSBase* Clone() const override;
    // The document's extent at scale 1 from the origin.
    OvkZRect GetSourceRect() const override;
    // GetSourceRect through the placement and the view.
    void GetRect(OvkZRect* out, const OvkZAreaScale* view) const override;
    // 1 when the cache is in use or already empty; otherwise the drawn text
    // goes (the cache becomes a new empty buffer of the same section): 0.
    int16_t Update() override;
    // Memory is short: the same as Update.
    int16_t ReleaseCache() override { return Update(); }
    // Text objects are not stored in layer documents: nothing is read or
    // written, and both answer 0.
    OvkZResult ReadFrom(OvkZFileFormat* file, OvkZProgress* progress, OvkZTccbElementSaveTable* table,
                        bool restoreCreateNo) override;
    OvkZResult WriteTo(OvkZFileFormat* file, int32_t storageKind, OvkZTccbElementSaveTable* table,
                       const OvkZImageFileIOLayerInfo* info, OvkZProgress* progress, bool writeCreateNo) override;
    // Appends what this object and those below show in the area; see
    // OvkZBSStyledText.cpp.
    OvkZResult Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode) override;
    // Releases the cache from the render (dropping it outside an update
    // bracket), then the base's bracket.
    OvkZResult EndRender() override;
    // A transparent text tested with one 1x1 rectangle is hit only where a
    // glyph covers the pixel (alpha not 0).
    OvkZResult HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest, const OvkZAreaScale* view,
                       const OvkZRect* margin) override;

    // Draws the whole document into the target through toCache's scale
    // (no offset), the box as wide (vertical: as high) as the mapped source
    // rectangle; nothing when that rectangle is empty. 0.
    virtual OvkZResult RenderText(OvkZTccb* target, const OvkZRect& cacheRect, const OvkZZoomTransform& toCache);
    OvkZStyledTextDocument* GetDocument() { return &m_document; }
    OvkZResult SetVertical(bool vertical)
    {
        m_vertical = vertical ? 1 : 0;
        return kOvkOk;
    }
    bool IsVertical() const { return m_vertical != 0; }

    // The cache buffer (for the memory callback); null when none.
    OvkZTccb* GetPictureTccb() const { return m_cache; }
    const OvkZRectList& GetCacheRegion() const { return m_cacheRegion; }
    const OvkZZoomTransform& GetCacheTransform() const { return m_cacheTransform; }
    bool IsCacheInUse() const { return m_cacheInUse != 0; }
    // The cache's dispose request: 1 for any buffer but the cache, else
    // Update's answer.
    int16_t DisposeRequestFunc(OvkZTccb* buffer);
    // The buffer form of DisposeRequestFunc (data is the object).
    static bool MemoryCallback(void* data, OvkZTccb* buffer);

private:
    // The cache-to-view scale k of Render's step 3.
    double CacheScale(const OvkZZoomTransform& full, const OvkZRect& rect, int32_t mode) const;
    void Register(OvkZTccb* buffer);
    OvkZResult RenderBelow(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode);

    OvkZRectList m_cacheRegion;
    OvkZZoomTransform m_cacheTransform;
    uint8_t m_cacheInUse = 0;
    OvkZTccb* m_cache = nullptr;  // owned; deleted through its section
    // The document is logically part of the object's state but is measured
    // from const members: its measuring is not const.
    mutable OvkZStyledTextDocument m_document;
    uint8_t m_vertical = 0;
};

#endif
