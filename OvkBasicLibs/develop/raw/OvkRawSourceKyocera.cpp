/*
 * Supplies the layout-specific steps of two Kyocera row sources: moving to the first picture row,
 * telling the delivered size and turning stored bytes into 16-bit samples. Both layouts begin with
 * one stored row that is passed over before any picture row. The first also reads a header into
 * m_header while seeking, and ReadShotInfo decodes that copy later without moving the file
 * position. Row skipping keeps the file position and m_rowCounter in step.
 */
#include "OvkRawSource.h"

#include <math.h>
#include <string.h>

#include <new>

namespace {
namespace ovkr_aw_source_kyocera {

// Header fields of kinds 70 and 74 (numbers big-endian).
enum {
    // The first four texts abut: 0 + 10 = 10, 10 + 11 = 21, 21 + 11 = 32. CopyReversed and the
    // text5 copy put a zero after each text, so a target array needs one char more than its size
    // here.
    kText1 = 0,
    kText1Size = 10,
    kText2 = 10,
    kText2Size = 11,
    kText3 = 21,
    kText3Size = 11,
    kText4 = 32,
    kText4Size = 20,
    kSensitivity = 55,
    kExposure = 59,
    kRedLevel = 62,
    kGreenLevel = 66,
    kBlueLevel = 74,
    kCurveCode = 79,
    kCode2 = 83,
    kCode3 = 87,
    kValue1 = 88,
    kValue2 = 96,
    kValue3 = 104,
    kValue4 = 112,
    kText5 = 120,
    kText5Size = 15,
    kText6 = 135,
    kText6Size = 6,
};

uint32_t BigEndian32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Returned as a double so that dividing by 64 keeps the fraction: bytes 0x01 0x20 give 288, and
// 288 / 64 is 4.5.
double BigEndian16(const uint8_t* p)
{
    return static_cast<double>((p[0] << 8) | p[1]);
}

// The camera stores these texts last byte first.
void CopyReversed(char* target, const uint8_t* source, int size)
{
    // The source is not changed and must not overlap the target. Stored bytes "CBA" with size 3
    // become "ABC" plus the closing zero in target[3].
    for (int i = 0; i < size; ++i)
        target[i] = static_cast<char>(source[size - 1 - i]);
    target[size] = '\0';
}

}  // namespace ovkr_aw_source_kyocera
}  // namespace

OvkZResult OvkRawSourceKyocera70::SeekToRows()
{
    // The header, then a first row that is not part of the picture.
    if (ReadAll(m_header, kHeaderSize) != kOvkOk)
        return kOvkFailed;
    // The seek is relative, so it counts from the end of the header just read; the two steps
    // cannot change places.
    return Seek(kRowBytes, kOvkSeekCurrent);
}

void OvkRawSourceKyocera70::DeliveredSize(int32_t* width, int32_t* height) const
{
    *width = kWidth;
    *height = kHeight;
}

void OvkRawSourceKyocera70::ConvertRow()
{
    UnpackShifted12(m_input.get(), m_readLength, m_row.get(), m_width, 1);
}

OvkZResult OvkRawSourceKyocera70::SkipRows(int count)
{
    if (!IsOpen())
        return kOvkFailed;
    if (count <= 0)
        return kOvkOk;
    // Comparing with the rows left avoids adding count to the counter, which could overflow. With
    // 100 rows and the counter at 90, 10 is accepted and 11 refused.
    if (count > m_height - m_rowCounter)
        return kOvkFailed;  // past the last stored row
    if (Seek(count * m_readLength, kOvkSeekCurrent) != kOvkOk)
        return kOvkFailed;
    // Counted only after the seek succeeded, so a refused skip leaves the counter as it was.
    m_rowCounter += count;
    return kOvkOk;
}

OvkZResult OvkRawSourceKyocera70::ReadShotInfo(OvkFDevelopShotInfo* info) const
{
    using namespace ovkr_aw_source_kyocera;
    if (info == nullptr || !IsOpen())
        return kOvkFailed;
    const uint8_t* h = m_header;
    memset(info, 0, sizeof(*info));
    CopyReversed(info->text1, h + kText1, kText1Size);
    CopyReversed(info->text2, h + kText2, kText2Size);
    CopyReversed(info->text3, h + kText3, kText3Size);
    CopyReversed(info->text4, h + kText4, kText4Size);
    info->sensitivityCode = h[kSensitivity];
    // Eight code steps double the result: code 112 gives 2^14 / 16384 = 1.0, code 104 gives 0.5.
    info->exposureTime = pow(2.0, h[kExposure] / 8.0) / 16384.0;
    const double green = BigEndian16(h + kGreenLevel) / 64.0;
    // A zero green level cannot be a divisor, so all three values become neutral. Otherwise red
    // and blue are relative to green: levels 1280 and 640 become 20 and 10, a red gain of 2.
    if (green == 0.0) {
        info->redGain = info->blueGain = info->greenLevel = 1.0;
    } else {
        info->redGain = BigEndian16(h + kRedLevel) / 64.0 / green;
        info->blueGain = BigEndian16(h + kBlueLevel) / 64.0 / green;
        info->greenLevel = green;
    }
    info->curveCode = h[kCurveCode];
    info->code2 = h[kCode2];
    info->code3 = h[kCode3];
    info->value1 = static_cast<double>(BigEndian32(h + kValue1)) / static_cast<double>(BigEndian32(h + kValue1 + 4));
    // Each of the four values is a numerator followed four bytes later by its denominator. This
    // one alone is signed: 0xFFFFFFFF over 1 gives -1.
    info->value2 = static_cast<double>(static_cast<int32_t>(BigEndian32(h + kValue2))) /
                   static_cast<double>(static_cast<int32_t>(BigEndian32(h + kValue2 + 4)));
    info->value3 = static_cast<double>(BigEndian32(h + kValue3)) / static_cast<double>(BigEndian32(h + kValue3 + 4));
    info->value4 = static_cast<double>(BigEndian32(h + kValue4)) / static_cast<double>(BigEndian32(h + kValue4 + 4));
    // Unlike the other texts this one is stored in reading order, so it is copied straight.
    memcpy(info->text5, h + kText5, kText5Size);
    info->text5[kText5Size] = '\0';
    CopyReversed(info->text6, h + kText6, kText6Size);
    return kOvkOk;
}

OvkZResult OvkRawSourceKyocera72::SeekToRows()
{
    // The first stored row is not part of the picture.
    return Seek(kRowBytes, kOvkSeekStart);
}

void OvkRawSourceKyocera72::DeliveredSize(int32_t* width, int32_t* height) const
{
    *width = kWidth;
    *height = kHeight;
}

void OvkRawSourceKyocera72::ConvertRow()
{
    // Samples are stored low byte first. For a width of 10, k runs from 0 to 7 and fills columns 1
    // to 8; columns 0 and 9 are left to CopyEdgeColumns, which must therefore run after the loop.
    uint16_t* row = m_row.get();
    const uint8_t* in = m_input.get();
    // Stored sample k lands in column k + 1; the last two stored ones drop.
    for (int k = 0; k <= m_width - 3; ++k)
        row[k + 1] = static_cast<uint16_t>(in[2 * k] | (in[2 * k + 1] << 8));
    CopyEdgeColumns(row, m_width);
}
