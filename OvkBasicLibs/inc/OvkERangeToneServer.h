#ifndef OVKERANGETONESERVER_H
#define OVKERANGETONESERVER_H
// The two processing servers that move pictures between the stored pixel
// formats and the engine's working formats: the range-input server takes
// 8- or 16-bit RGBA rows and delivers 48- or 64-bit rows scaled to its
// levels (optionally through a colour-transform record, forward); the
// tone-output server takes 48- or 64-bit rows, runs a record's tone-output
// direction over them and delivers 8- or 16-bit RGBA rows. And the two depth
// conversions of engine images built on them.
#include <stdint.h>

#include "OvkEImageServer.h"

class OvkZColorTransform;
class OvkZRgbCurves;

// The part the two share. Black levels are zero; white levels are the
// server's own four levels. The record is a private copy (owned).
class OvkERangeServerBase : public OvkEProcessServer {
public:
    ~OvkERangeServerBase() override;

    int32_t GetPixelFormat() override { return m_outputFormat; }
    int32_t GetBitsPerPixel() override { return OvkEBitsOfFormat(m_outputFormat); }
    int32_t GetBytesPerPixel() override { return OvkEBytesOfFormat(m_outputFormat); }
    void GetBlackLevels(OvkELevels* out) override { *out = OvkELevels(); }
    void GetWhiteLevels(OvkELevels* out) override { *out = m_levels; }
    // Frees the row buffer, clears the processing rectangle and ends the
    // source's rows (-1 without a source).
    OvkZResult EndRows() override;
    // Stores the source; with the first switch on and a source that has
    // settings, takes their colour transform and keeps following (the
    // switch stays on). Answers that step's result, else 0.
    OvkZResult AttachSource(OvkEImageServer* server) override;

    // Range-input: 48 or 64; tone-output: 32 or 64. -1 (kept) otherwise.
    virtual OvkZResult SetOutputFormat(int32_t format) = 0;
    // Only while the four held levels equal each other: stores levels, 0;
    // else -1 and nothing changes.
    virtual OvkZResult SetLevels(const OvkELevels& levels);
    // Replaces the record by a private copy of record (its highlight flag
    // set to the second switch), or by none for null; the first switch
    // becomes 0. -1 when the copy cannot be made (none is held then).
    virtual OvkZResult SetColorTransform(const OvkZColorTransform* record);
    virtual OvkZResult SetFirstSwitch(uint8_t value);
    virtual uint8_t GetFirstSwitch() const { return m_followSource; }
    virtual OvkZResult SetSecondSwitch(uint8_t value);
    virtual uint8_t GetSecondSwitch() const { return m_highlight; }

    OvkZColorTransform* GetColorTransform() const { return m_record; }
    const OvkZRect& GetProcessRect() const { return m_process; }

protected:
    OvkERangeServerBase(int32_t format, uint16_t level) : m_outputFormat(format), m_levels(OvkELevels::All(level)) { }
    // The common start: the processing rectangle (rect or the bounds), the
    // record's working maximum (the first own level), the row buffer and
    // the source's rows; -1 for a width below 1, no source or no memory.
    OvkZResult BeginCommon(const OvkZRect* rect, OvkZProgress* progress);
    // The next source row into the row buffer; -1 outside a row sequence
    // (no processing rectangle or row buffer) or without the caller's row.
    OvkZResult ReadSourceRow(const void* row);
    void FreeRow();

    OvkZRect m_process;
    OvkZColorTransform* m_record = nullptr;  // owned
    uint8_t* m_row = nullptr;                // owned: one source row
    int32_t m_outputFormat;
    OvkELevels m_levels;
    uint8_t m_followSource = 1;
    uint8_t m_highlight = 0;
};

class OvkERangeInputServer : public OvkERangeServerBase {
public:
    OvkERangeInputServer() : OvkERangeServerBase(48, 65535) { }

    int32_t GetTypeId() const override { return kOvkETypeRangeInput; }
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    // The source row converted (32 or 64 to 48 or 64) to the own levels,
    // then with a record its forward direction. -1 for another source format.
    OvkZResult NextRow(void* row) override;
    OvkZResult SetOutputFormat(int32_t format) override;
};

class OvkEToneOutputServer : public OvkERangeServerBase {
public:
    OvkEToneOutputServer() : OvkERangeServerBase(32, 255) { }

    int32_t GetTypeId() const override { return kOvkETypeToneOutput; }
    // -1 unless the source delivers 48 or 64.
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    // With a record its tone-output direction over the source row, then the
    // row converted to the output format and the own levels.
    OvkZResult NextRow(void* row) override;
    OvkZResult SetOutputFormat(int32_t format) override;
    // Makes a default record when none is held; multiplies its gamma by
    // gammaFactor; its third curve set becomes: none (null list or count
    // below 1), the one set, or the sets folded from the last to the first.
    // 0; -1 when no record can be made.
    virtual OvkZResult SetTone(double gammaFactor, const OvkZRgbCurves* curveSets, int32_t count);
};

// A new 32-bit engine image of image (within rect when given) through a
// tone-output server at levels 255; null for a null image, a source that is
// not 48 or 64 bits, or a failed build. The caller owns the answer.
OvkEImageServerTccb* OvkEConvert8(OvkEImageServer* image, const OvkZRect* rect);
// The same to 64 bits through a range-input server at levels 65,535.
OvkEImageServerTccb* OvkEConvert16(OvkEImageServer* image, const OvkZRect* rect);

#endif
