#ifndef OVKETRANSFORMSERVER_H
#define OVKETRANSFORMSERVER_H
// Processing servers that do more than pass rows along: the line-filter
// server drives a line filter that pulls source rows itself; the transform
// server lets its source render the needed rectangle, transforms that
// picture into a new buffer and serves rows from it; the zoom server is the
// transform server that scales, turns by quarter turns, mirrors and flips.
#include <stdint.h>

#include "OvkEImageServer.h"

class OvkFBase;
class OvkZTccbSequential;

// The engine's maker-mode switch: 0 when the library is loaded, 1 once the
// engine start-up has run. It decides how a mirror combines with a quarter
// turn and whether mirrored orientations can be read or set. Written at
// start-up, read afterwards without a lock.
void OvkESetMakerMode(int32_t value);
int32_t OvkEGetMakerMode();

// Drives a line filter (not owned): the filter pulls the source's rows
// through the server and hands back filtered rows.
class OvkELineFilterServer : public OvkEProcessServer {
public:
    int32_t GetTypeId() const override { return kOvkETypeLineFilterServer; }
    // With a filter, the server's depth must be one the filter accepts; -1
    // (nothing changed) otherwise.
    OvkZResult AttachSource(OvkEImageServer* server) override;
    // -1 without a filter or source; the source's rows begin over the rect
    // (or the bounds) and the filter is set up over them.
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    // The filter's next row; -1 without a filter.
    OvkZResult NextRow(void* row) override;
    // The source's EndRows (-1 without one), then the filter's end.
    OvkZResult EndRows() override;
    // -1 (old filter kept) when the attached source's depth is above 0 and
    // the filter refuses it; else stores filter (not owned) and user data.
    virtual OvkZResult SetFilter(OvkFBase* filter, void* userData);

    OvkFBase* GetFilter() const { return m_filter; }

private:
    static OvkZResult PullRow(void* context, void* row);

    OvkFBase* m_filter = nullptr;  // not owned
    void* m_userData = nullptr;    // not owned: handed back to the filter
};

// Serves rows from a transformed copy of the source's picture: Render (or
// BeginRows) makes the copy through TransformBuffer over the source
// rectangle that UnmapRect gives, rows are read from it by a sequential
// reader. Holds a whole picture while it serves.
class OvkETransformServer : public OvkEProcessServer {
public:
    ~OvkETransformServer() override;

    // The source's bounds, mapped through MapRect when not empty.
    void GetBounds(OvkZRect* out) override;
    OvkZRect QueryBounds(OvkZRect* out = nullptr) override;
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    OvkZResult NextRow(void* row) override;
    OvkZResult EndRows() override;
    OvkZResult Render(const OvkZRect* rect, OvkZProgress* progress) override;
    OvkZTccb* GetResultBuffer() override { return m_transformed; }
    OvkZResult FreeResult() override;

    // The output picture made from the source's picture (owned by the
    // caller, freed through its section); null on failure.
    virtual OvkZTccb* TransformBuffer(OvkZTccb* source, const OvkZRect& rect, const OvkZRect& sourceBounds) = 0;
    // A source rectangle in output coordinates and back; here unchanged.
    virtual void MapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect& sourceBounds);
    virtual void UnmapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect& sourceBounds);

protected:
    // Renders the source over the rectangle's source side and transforms
    // it; 0, the source's code, or -1 when no transformed buffer came out.
    OvkZResult Prepare(const OvkZRect* rect, OvkZProgress* progress);
    void CloseReader();

    OvkZTccb* m_transformed = nullptr;       // owned, freed through its section
    OvkZTccbSequential* m_reader = nullptr;  // owned, made by m_transformed
    int32_t m_readerWidth = 0;
};

// Scales, turns by quarter turns, mirrors (left-right) and flips (turns by a
// further 180 degrees with the mirror inverted). The effective angle and
// mirror are what is applied.
class OvkEZoomServer : public OvkETransformServer {
public:
    ~OvkEZoomServer() override;

    int32_t GetTypeId() const override { return kOvkETypeZoomServer; }
    // A clone of the source's settings (owned here) with the applied
    // orientation of the effective angle and mirror; null without.
    OvkEImageSettings* GetSettings() override;
    // Stores the source; with automatic orientation on and source settings,
    // takes their orientation composed with the own one.
    OvkZResult AttachSource(OvkEImageServer* server) override;

    OvkZTccb* TransformBuffer(OvkZTccb* source, const OvkZRect& rect, const OvkZRect& sourceBounds) override;
    void MapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect& sourceBounds) override;
    void UnmapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect& sourceBounds) override;

    // Each setter recomputes the effective angle and mirror with its new
    // value; an angle that is not a quarter turn answers -1 (nothing
    // changed). Success turns automatic orientation off.
    virtual OvkZResult SetRotation(int32_t angle);
    virtual int32_t GetRotation() const { return m_angle; }
    virtual OvkZResult SetMirror(uint8_t flag);
    virtual uint8_t GetMirror() const { return m_mirror; }
    virtual OvkZResult SetFlip(uint8_t flag);
    virtual uint8_t GetFlip() const { return m_flip; }
    virtual OvkZResult SetAutoOrientation(uint8_t flag);
    virtual uint8_t GetAutoOrientation() const { return m_autoOrientation; }
    // Stored when |value| > 1e-10; else -1.
    virtual OvkZResult SetScale(double value);
    virtual double GetScale() const { return m_scale; }
    // The Exif orientation of the requested angle and mirror; -1 with the
    // flip on, or mirrored in maker mode.
    virtual int32_t GetOrientation() const;
    // -1 outside 1 .. 8 or mirrored in maker mode; else rotation and mirror.
    virtual OvkZResult SetOrientation(int32_t orientation);

    int32_t GetEffectiveAngle() const { return m_effectiveAngle; }
    uint8_t GetEffectiveMirror() const { return m_effectiveMirror; }

    // The scan-accessor orientation for an angle and mirror in a maker mode.
    static int32_t TurnOrientation(int32_t angle, bool mirror, int32_t makerMode);

private:
    OvkZResult Apply(int32_t angle, uint8_t mirror, uint8_t flip);
    bool IsPlain() const { return m_effectiveAngle == 0 && m_effectiveMirror == 0 && m_scale == 1.0; }
    // The source rectangle scaled into a new buffer; null when the zoom fails.
    OvkZTccb* Scale(OvkZTccb* source, const OvkZRect& from, const OvkZRect& to);
    OvkZTccb* Turn(OvkZTccb* source, const OvkZRect& read, const OvkZRect& write);

    int32_t m_angle = 0;
    uint8_t m_mirror = 0;
    uint8_t m_flip = 0;
    int32_t m_effectiveAngle = 0;
    uint8_t m_effectiveMirror = 0;
    uint8_t m_autoOrientation = 1;
    double m_scale = 1.0;
    OvkEImageSettings* m_ownSettings = nullptr;  // owned
};

#endif
