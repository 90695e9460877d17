#ifndef OVKZTCCBCONVERT_H
#define OVKZTCCBCONVERT_H
// Pixel-depth converters: strategy objects that make a destination buffer
// for a source and convert rectangles of the source into it, whole or piece
// by piece. The engine owns them; they are never stored.
#include "OvkZError.h"
#include "OvkZGeometry.h"

struct OvkZConvertParam64to32;
class OvkZStorage;
class OvkZTccb;

// Copies pictures unchanged.
class OvkZTccbConvertBase {
public:
    OvkZTccbConvertBase() { }
    virtual ~OvkZTccbConvertBase() { }
    OvkZTccbConvertBase(const OvkZTccbConvertBase&) = delete;
    OvkZTccbConvertBase& operator=(const OvkZTccbConvertBase&) = delete;

    // A blank buffer with the source's pixel size, kind and name and a
    // shared fill tile, appended to the source's section; null on failure.
    virtual OvkZTccb* CreateDestination(OvkZTccb* src);
    // Copies the rectangle of the source to the same place of the
    // destination; out is the rectangle done (all zero on failure).
    [[nodiscard]] virtual OvkZResult ConvertRect(OvkZTccb* dst, OvkZTccb* src, const OvkZRect& rect, OvkZRect* out);
    // A new converter of the same class and settings; null when memory is short.
    virtual OvkZTccbConvertBase* Clone() const;
    // Converters are not stored: both answer -1.
    virtual int WriteTo(OvkZStorage* stream) const;
    virtual int ReadFrom(OvkZStorage* stream);
};

// Turns 8-byte pixels (four 16-bit channels) into 4-byte pixels through its
// own copy of a conversion description.
class OvkZTccbConvert64to32 : public OvkZTccbConvertBase {
public:
    OvkZTccbConvert64to32() { }
    ~OvkZTccbConvert64to32() override;

    // A buffer of 4-byte pixels in the source's section whose fill is the
    // source's fill pixel converted ((0, 0, 0, 255) without a description).
    OvkZTccb* CreateDestination(OvkZTccb* src) override;
    // -1 without a description; otherwise OvkZTccbRaster::ConvertRect64to32
    // over the rectangle widened to whole tiles, given back through out.
    [[nodiscard]] OvkZResult ConvertRect(OvkZTccb* dst, OvkZTccb* src, const OvkZRect& rect, OvkZRect* out) override;
    OvkZTccbConvertBase* Clone() const override;
    int WriteTo(OvkZStorage* stream) const override;
    int ReadFrom(OvkZStorage* stream) override;
    // Keeps a clone of the description (the caller keeps its own); null
    // drops the present one. 0, or -10003 when the clone cannot be made
    // (the converter then has none).
    virtual OvkZResult SetParam(const OvkZConvertParam64to32* param);

    const OvkZConvertParam64to32* GetParam() const { return m_param; }

private:
    OvkZConvertParam64to32* m_param = nullptr;  // owned
};

#endif
