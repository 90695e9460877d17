#ifndef CORVANE_CBCT_EXIFFORMATTER_H
#define CORVANE_CBCT_EXIFFORMATTER_H
// Names and value texts of the Exif information list: one formatter object
// per directory entry, reading the entry's value through the metadata
// library's TIFF operator, and the four tag tables (IFD0, Exif,
// interoperability, GPS) that give each known tag its name text and its
// formatter. Every text is a number of the text library.
#include "afx.h"

#include <stddef.h>
#include <stdint.h>

#include "OvkETalExifLib.h"

class CBCT_ExifFormatter {
public:
    CBCT_ExifFormatter() { Reset(); }
    CBCT_ExifFormatter(ITalTiffOperator* op, const TalEntry& entry) : m_pOperator(op), m_Entry(entry) { }
    virtual ~CBCT_ExifFormatter() { }
    void Reset()
    {
        m_pOperator = nullptr;
        m_Entry.directory = 0;
        m_Entry.index = 0;
    }

    // A formatter: true with the value text in out, false to leave the row
    // out of the list.
    typedef bool (CBCT_ExifFormatter::*Formatter)(CString& out);

    // Text by the entry's TIFF type (FormatByType over its raw value), with
    // trailing white space removed; false when the value cannot be read.
    bool FormatDefault(CString& out);
    // Elements of a value array as text joined by one blank: "%u" for BYTE,
    // UNDEFINED, SBYTE, SHORT and LONG, "%u/%u" RATIONAL, "%d" SSHORT and
    // SLONG, "%d/%d" SRATIONAL, "%e" FLOAT, "%f" DOUBLE; ASCII up to its
    // first NUL; any other type an empty text. Multi-byte elements are
    // byte-swapped for a big-endian value. Never reads past bytes: the
    // element count is cut to what the buffer holds.
    static void FormatByType(CString& out, bool intel, uint16_t type, uint32_t count, const void* value, size_t bytes);

    // IFD0 rows.
    bool FormatCompression(CString& out);
    bool FormatPhotometric(CString& out);
    bool FormatOrientation(CString& out);
    bool FormatPlanarConfiguration(CString& out);
    bool FormatResolutionUnit(CString& out);
    bool FormatSoftware(CString& out);
    bool FormatYCbCrSubSampling(CString& out);
    bool FormatYCbCrPositioning(CString& out);
    // Exif rows.
    bool FormatExifVersion(CString& out);
    bool FormatFlashPixVersion(CString& out);
    bool FormatColorSpace(CString& out);
    bool FormatComponents(CString& out);
    bool FormatMakerNote(CString& out);
    bool FormatUserComment(CString& out);
    bool FormatExposureTime(CString& out);
    bool FormatFNumber(CString& out);
    bool FormatExposureProgram(CString& out);
    bool FormatShutterSpeed(CString& out);
    bool FormatAperture(CString& out);
    bool FormatBrightness(CString& out);
    bool FormatExposureBias(CString& out);
    bool FormatSubjectDistance(CString& out);
    bool FormatMeteringMode(CString& out);
    bool FormatLightSource(CString& out);
    bool FormatFlash(CString& out);
    bool FormatFocalLength(CString& out);
    bool FormatFocalPlaneUnit(CString& out);
    bool FormatSensingMethod(CString& out);
    bool FormatFileSource(CString& out);
    bool FormatSceneType(CString& out);
    bool FormatCfaPattern(CString& out);
    bool FormatCustomRendered(CString& out);
    bool FormatExposureMode(CString& out);
    bool FormatWhiteBalance(CString& out);
    bool FormatDigitalZoom(CString& out);
    bool FormatFocalLength35(CString& out);
    bool FormatSceneCapture(CString& out);
    bool FormatGainControl(CString& out);
    bool FormatContrast(CString& out);
    bool FormatSaturation(CString& out);
    bool FormatSharpness(CString& out);
    bool FormatSubjectDistanceRange(CString& out);
    // Interoperability row.
    bool FormatInteropVersion(CString& out);
    // GPS rows.
    bool FormatGpsVersion(CString& out);
    bool FormatLatitudeRef(CString& out);
    bool FormatLongitudeRef(CString& out);
    bool FormatAltitudeRef(CString& out);
    bool FormatDms(CString& out);
    bool FormatGpsTime(CString& out);
    bool FormatGpsStatus(CString& out);
    bool FormatMeasureMode(CString& out);
    bool FormatSpeedRef(CString& out);
    bool FormatNorthRef(CString& out);
    bool FormatDirection(CString& out);
    bool FormatDifferential(CString& out);

    ITalTiffOperator* m_pOperator;  // not owned
    TalEntry m_Entry;

private:
    struct TextPair {
        int32_t value;
        int text;
    };
    // An integer value mapped to a text; the default formatter otherwise.
    bool MapInteger(CString& out, const TextPair* pairs, size_t n);
    // A text value compared whole with the letters; the default otherwise.
    bool MapText(CString& out, const char* const* letters, const int* texts, size_t n);
    // The single bytes of a BYTE or UNDEFINED value; false when unreadable.
    bool ReadBytes(ITalByteArray** out);
    bool RuleR1(CString& out, int kind);
    bool RuleR2(CString& out, bool direction);
    bool DmsOrTime(CString& out, bool time);
};

// One row of a tag table: the tag (low 16 bits compared), its name text
// (-1: never listed) and its formatter (null: the default formatter).
struct CBCT_ExifTagRow {
    uint32_t tag;
    int32_t nameText;
    CBCT_ExifFormatter::Formatter formatter;
};

// The table of a directory kind (1 IFD0, 2 Exif, 3 interoperability, 4
// GPS) and its row count; null for any other kind.
const CBCT_ExifTagRow* g_fnGetExifTagTable(int kind, int* rows);
// The first row of the kind's table for the tag, or null.
const CBCT_ExifTagRow* g_fnFindExifTagRow(int kind, uint16_t tag);

#endif
