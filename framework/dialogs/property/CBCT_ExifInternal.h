#ifndef CORVANE_CBCT_EXIFINTERNAL_H
#define CORVANE_CBCT_EXIFINTERNAL_H
// Helpers shared by the Exif list's files: numbers of a value in the file's
// byte order, library objects released when their holder goes, and texts
// written into a CString the caller keeps (a list of fifty rows would
// otherwise make and free a CString for every name, unit and number).
#include <stdint.h>
#include <string.h>

#include "OvkETalExifLib.h"
#include "afx.h"

namespace cbct_exif {

inline uint16_t Load16(const uint8_t* p, bool intel)
{
    return intel ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[1] | p[0] << 8);
}

inline uint32_t Load32(const uint8_t* p, bool intel)
{
    return intel ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                 : (p[3] | p[2] << 8 | p[1] << 16 | static_cast<uint32_t>(p[0]) << 24);
}

template <class T> class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { OvkETalRelease(p); }
    T* p = nullptr;
};

// out = the text of the number, as CBCT_ApplicationApp::LoadStringData
// gives it; out keeps its buffer when the text fits.
void SetText(CString& out, UINT number);
// out += the text of the number.
void AppendText(CString& out, UINT number);
// out = the format's text, made by the same _vsnprintf as CString::Format
// (the same digits, the same three-digit exponents), in one pass through a
// stack buffer; a longer text goes through CString::Format.
void FormatText(CString& out, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
// out += the format's text, made alike.
void AppendFormatted(CString& out, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));

}  // namespace cbct_exif

#endif
