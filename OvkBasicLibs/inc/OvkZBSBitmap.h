#ifndef OVKZBSBITMAP_H
#define OVKZBSBITMAP_H
// The bitmap drawing object: an image buffer placed over a layer, with an
// optional second buffer drawn over it and an optional appendix buffer. The
// buffers are held through reference-counted elements, so that objects and
// saved copies can share them.
#include <stdint.h>

#include "OvkZBSBase.h"

class OvkZTccb;
class OvkZTccbElement;
class OvkZTccbElementFilter;

// Owns one reference to each of its elements. One thread at a time.
class OvkZBSBitmap : public OvkZBSBase {
public:
    // Element indices: 0 the first, 1 the second, any other the active one.
    static const int kActive = -1;

    // The first element wraps the buffer (none for null; the object owns
    // the buffer from now on); the second wraps a new empty buffer in the
    // buffer's section (a copy of its empty rectangle).
    explicit OvkZBSBitmap(OvkZTccb* buffer);
    // Shares the elements (one more reference each) and copies the flags.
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
    // Drops what the object keeps for drawing: 1 (it keeps no cache yet).
    int16_t Update() override { return 1; }
    bool CanDispose() const override { return true; }
    // Asks each element to keep its source's bytes: the last negative
    // answer, else 0 when one of them kept something, else 1.
    OvkZResult ReadImageOnMemory() override;
    void FreeCache() override;

    // Appends what this object and those below show in the area; see
    // OvkZBSBitmap.cpp.
    OvkZResult Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode) override;
    // An opaque object takes its rectangle out of the list; then the list
    // goes upwards.
    OvkZResult SubtractCovered(OvkZRectList* list, const OvkZAreaScale* view) override;
    OvkZResult HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest, const OvkZAreaScale* view,
                       const OvkZRect* margin) override;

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

    OvkZTccbElement* m_elements[2] = {};           // one reference each
    OvkZTccbElement* m_appendixElement = nullptr;  // one reference
    int32_t m_active = 0;
    uint8_t m_secondVisible = 1;
    uint8_t m_secondTransparent = 1;
};

#endif
