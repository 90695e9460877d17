#ifndef OVKZAREA_H
#define OVKZAREA_H
// An area: a rectangle of doubles with a zoom mapping, stored in the open
// block of a container; and the scale-and-origin record it may be attached to.
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZObject.h"

class OvkZFileFormat;

// Scale and origin of a view; UnmapRect maps a rectangle back through it.
struct OvkZAreaScale {
    double scale = 1.0;
    double originX = 0.0;
    double originY = 0.0;

    void UnmapRect(const OvkZRectW& in, OvkZRectW* out) const;
};

// A rectangular area in double precision with a zoom transform. The scale
// record it may be attached to belongs to someone else.
class OvkZArea : public OvkZObject {
public:
    enum : unsigned int {
        kClassTag = 0x4152455Au,
        kKindTag = 0x41524541u,  // "AREA"
    };

    OvkZArea() = default;
    OvkZArea(const OvkZArea& other) = default;
    OvkZArea& operator=(const OvkZArea& other) = default;
    ~OvkZArea() override = default;

    unsigned int GetClassTag() const override { return kClassTag; }
    unsigned int GetKindTag() const override { return kKindTag; }

    virtual void SetRect(const OvkZRectW& rect) { m_rect = rect; }
    // The stored rectangle mapped back through the scale record (when one is
    // attached) and then through the zoom transform; answers out.
    virtual OvkZRectW* GetRect(OvkZRectW* out) const;
    // The left and right edge at row y: 2, 0 outside the rows, -1 for a
    // capacity below 2.
    virtual int GetRowSpans(double y, double* spans, int capacity) const;
    // Whether the area is more than its bounding rectangle (shaped areas
    // answer their runs row by row); false for the plain rectangle.
    virtual bool IsShaped() const { return false; }
    // A new area with the same words, flag, rectangle and transform, no scale record.
    virtual OvkZArea* Clone() const;
    // Takes the other's words, flag, rectangle and transform; keeps this
    // area's scale record; answers a copy of the result.
    virtual OvkZArea CopyFrom(const OvkZArea& other);
    // The four edges only.
    virtual bool IsEqual(const OvkZArea& other) const;
    virtual bool IsNotEqual(const OvkZArea& other) const { return !IsEqual(other); }
    // Forgets the scale record when the flag is set; answers false.
    virtual bool DetachScale(bool flag);
    // A hook for areas that keep data derived from their rectangle; the
    // plain rectangle keeps none, so it does nothing here.
    virtual void Refresh() { }
    // The zoom transform's record when the store-transform flag is set, then
    // the rectangle as four little-endian doubles.
    virtual OvkZResult WriteTo(OvkZFileFormat* container) const;
    virtual OvkZResult ReadFrom(OvkZFileFormat* container);

    const OvkZRectW& GetStoredRect() const { return m_rect; }
    void AttachScale(const OvkZAreaScale* scale) { m_scale = scale; }
    const OvkZAreaScale* GetScale() const { return m_scale; }
    OvkZZoomTransform& GetTransform() { return m_transform; }
    const OvkZZoomTransform& GetTransform() const { return m_transform; }
    void SetStoreTransform(bool on) { m_storeTransform = on ? 1 : 0; }
    bool GetStoreTransform() const { return m_storeTransform != 0; }
    int GetAttribute() const { return m_attribute; }
    void SetAttribute(int value) { m_attribute = value; }
    int GetSecondWord() const { return m_second; }
    void SetSecondWord(int value) { m_second = value; }

private:
    void TakeValues(const OvkZArea& other);

    int m_attribute = 0;
    OvkZRectW m_rect;
    const OvkZAreaScale* m_scale = nullptr;  // not owned
    OvkZZoomTransform m_transform;
    int m_second = 1;
    int m_storeTransform = 0;
};

#endif
