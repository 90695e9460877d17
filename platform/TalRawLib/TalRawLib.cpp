// The maker's raw-image library: the raw-image interface of one .trf file,
// developed by the imaging library's raw developer from a memory copy of
// the file, with the camera's recorded values read from its maker's note.
#include <windows.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "OvkETalRawLib.h"
#include "OvkRawDevelopParams.h"
#include "OvkRawDeveloper.h"
#include "OvkZStorage.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace tal_raw_lib {

const int kTrfKind = 61;  // the raw developer's kind of .trf files
// Columns and rows cut from each side of what the developer delivers. A development of 3006 by
// 2004 pixels is reported as 3000 by 2000.
const int kBorderX = 3, kBorderY = 2;
const int kDefaultCurveCount = 4096;

struct Range {
    const char* code;
    int32_t minimum, maximum;
};
// Matched against the first five characters of the camera type, ignoring case. A type that is not
// listed keeps the members' initial range of -2 to 2.
const Range kRanges[] = {{"K7301", -2, 2}, {"K7302", -2, 2}, {"MQ410", -3, 3},
                         {"MQ420", -3, 3}, {"MQ421", -3, 3}, {"K7303", -4, 4}};

// Open must succeed before anything else is used, since it fills the file copy, the note and the
// size. The getters answer from the note or from members. The setters only store values, which
// Develop reads when a development starts. Pixels come out through BeginBands, ReadBand and
// EndBands, with one developer shared by all of them and by GetPixel.
class RawImage final : public TalRefCounted<ITalRawImage> {
public:
    // No other interface is handed out: the result is cleared and the call fails for every
    // identifier.
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }

    int32_t Open(ITalImgProperty* property)
    {
        ITalMemory* memory = nullptr;
        if (property == nullptr || property->GetFileMemory(&memory) != 0 || memory == nullptr)
            return -1;
        // The object keeps its own copy, so the property's memory can be released at once and each
        // later development can start again from the same bytes.
        m_file.assign(memory->GetData(), memory->GetData() + memory->GetSize());
        memory->Release();
        char type[64] = {0};
        if (property->GetCameraType(type, sizeof type) == 0)
            for (const Range& r : kRanges)
                if (_strnicmp(type, r.code, 5) == 0) {
                    m_minimum = r.minimum;
                    m_maximum = r.maximum;
                }
        OvkZStorageMemBrowse storage(m_file.data(), static_cast<int>(m_file.size()));
        if (m_note.Read(&storage) != kOvkOk)
            return -1;
        // The size: one development without settings.
        int w = 0, h = 0;
        if (Develop(&w, &h) != 0)
            return -1;
        static_cast<void>(m_developer.Close());
        // At least one pixel must remain inside the border: a developed width of 7 gives an image
        // width of 1, while 6 is refused.
        if (w <= 2 * kBorderX || h <= 2 * kBorderY)
            return -1;
        m_width = w - 2 * kBorderX;
        m_height = h - 2 * kBorderY;
        return 0;
    }

    int32_t GetOutputWidth(int32_t* width) override { return Put(width, m_width); }
    int32_t GetOutputHeight(int32_t* height) override { return Put(height, m_height); }
    int32_t GetAreaOffset(int32_t* x, int32_t* y) override
    {
        if (x == nullptr || y == nullptr)
            return -1;
        *x = 0;
        *y = 0;
        return 0;
    }
    int32_t GetNoiseReductionFlag(int32_t* flag) override
    {
        int v = 0;
        // A note without this value counts as 0 and the call still succeeds; only a null pointer
        // fails.
        if (flag == nullptr)
            return -1;
        *flag = m_note.GetMakerNoteInteger(&v, 0, kTalNoteNoiseReduction) == kOvkOk && v != 0 ? 1 : 0;
        return 0;
    }
    int32_t GetWhiteBalance(uint16_t* red, uint16_t* green, uint16_t* blue) override
    {
        if (red == nullptr || green == nullptr || blue == nullptr)
            return -1;
        // These values stand when the note has no usable entry, because Shorts writes either all
        // three or none.
        uint16_t v[3] = {256, 256, 256};
        Shorts(kTalNoteWhiteBalance, v, 3);
        *red = v[0];
        *green = v[1];
        *blue = v[2];
        return 0;
    }
    int32_t GetColorMatrix(int16_t values[9]) override
    {
        if (values == nullptr)
            return -1;
        // Written first so that the caller gets a complete matrix even when the tag is missing,
        // has another type or holds fewer than nine values.
        const int16_t identity[9] = {256, 0, 0, 0, 256, 0, 0, 0, 256};
        memcpy(values, identity, sizeof identity);
        OvkZTiffExifTag tag;
        OvkZTypedBuffer<int16_t> m;
        if (m_note.FindMakerNoteTag(&tag, kTalNoteColorMatrix) == kOvkOk && tag.GetSShorts(&m) == kOvkOk &&
            m.GetCount() >= 9)
            memcpy(values, m.GetData(), 9 * sizeof(int16_t));
        return 0;
    }
    int32_t GetGain(uint16_t* gain) override
    {
        int v = 0;
        // Unlike the getters with defaults, this one fails when the value is missing or does not
        // fit 16 bits, and leaves the output untouched.
        if (gain == nullptr || m_note.GetMakerNoteInteger(&v, 0, kTalNoteGain) != kOvkOk || v < 0 || v > 0xFFFF)
            return -1;
        *gain = static_cast<uint16_t>(v);
        return 0;
    }
    int32_t GetToneCurve(uint16_t* values, int32_t capacity, int32_t* count) override
    {
        if (count == nullptr)
            return -1;
        OvkZTiffExifTag tag;
        OvkZTypedBuffer<uint16_t> curve;
        const bool recorded = m_note.FindMakerNoteTag(&tag, kTalNoteToneCurve) == kOvkOk &&
                              tag.GetShorts(&curve) == kOvkOk && curve.GetCount() >= 2;
        // The full length is reported even if values is null or capacity is smaller, so a caller
        // can ask for the count first and fetch the curve with a second call.
        const int32_t n = recorded ? curve.GetCount() : kDefaultCurveCount;
        *count = n;
        // Without a recorded curve the values form a straight ramp: entry 0 is 0, entry 2048 is
        // 32775 and entry 4095 is 65535.
        for (int32_t i = 0; values != nullptr && i < n && i < capacity; ++i)
            values[i] = recorded ? curve.GetData()[i]
                                 : static_cast<uint16_t>(static_cast<int64_t>(i) * 65535 / (kDefaultCurveCount - 1));
        return 0;
    }
    int32_t GetContrastRange(int32_t* minimum, int32_t* maximum) override { return GetRange(minimum, maximum); }
    int32_t GetSharpnessRange(int32_t* minimum, int32_t* maximum) override { return GetRange(minimum, maximum); }
    int32_t GetSaturationRange(int32_t* minimum, int32_t* maximum) override { return GetRange(minimum, maximum); }

    int32_t SetExposureBias(int32_t value, int32_t denominator) override
    {
        if (denominator == 0)
            return -1;
        // Kept as a fraction of a stop, so -2 over 2 becomes -1.0, which Develop turns into a gain
        // of 0.5.
        m_exposure = static_cast<double>(value) / denominator;
        m_exposureSet = true;
        return 0;
    }
    // Setters of this form accept any value and store nothing. Only the exposure, the white
    // balance gains and the white balance mode reach Develop.
    int32_t SetColorTemperature(int32_t) override { return 0; }
    int32_t SetTemperatureStep(int32_t) override { return 0; }
    int32_t SetWhiteBalanceGains(uint8_t red, uint8_t green, uint8_t blue) override
    {
        if (green == 0)
            return -1;
        // Gains are held relative to green: 192, 128, 64 gives red 1.5 and blue 0.5. They are used
        // only while the white balance mode is 1.
        m_red = static_cast<double>(red) / green;
        m_blue = static_cast<double>(blue) / green;
        return 0;
    }
    int32_t SetOutputColorSpace(int32_t) override { return 0; }
    int32_t SetContrast(int32_t) override { return 0; }
    int32_t SetSharpness(int32_t) override { return 0; }
    int32_t SetSaturation(int32_t) override { return 0; }
    int32_t SetSaturationPreset(int32_t) override { return 0; }
    int32_t SetWhiteBalanceMode(int32_t mode) override
    {
        m_whiteBalanceMode = mode;
        return 0;
    }
    int32_t SetColorConversion(int32_t) override { return 0; }
    int32_t SetContrastSwitch(int32_t) override { return 0; }
    int32_t SetSharpnessSwitch(int32_t) override { return 0; }
    int32_t SetSaturationMode(int32_t) override { return 0; }
    int32_t SetNoiseMode(int32_t) override { return 0; }

    int32_t BeginBands(int32_t rowsPerBand, int32_t bytesPerRow, int32_t) override
    {
        // A pixel takes three 16-bit samples, hence 6 bytes. A larger bytesPerRow is allowed and
        // leaves the rest of each row untouched.
        if (rowsPerBand < 1 || bytesPerRow < m_width * 6)
            return -1;
        int w = 0, h = 0;
        static_cast<void>(m_developer.Close());
        // The size must equal the one Open measured, because the cropping in ReadBand and the
        // caller's buffers are based on it.
        if (Develop(&w, &h) != 0 || w != m_width + 2 * kBorderX || h != m_height + 2 * kBorderY)
            return -1;
        m_rowsPerBand = rowsPerBand;
        m_bytesPerRow = bytesPerRow;
        m_nextRow = 0;
        m_banding = true;
        return 0;
    }
    // Rows come from the developer in order; a band that starts before the
    // next developed row starts the development again.
    int32_t ReadBand(int32_t row, void* band) override
    {
        if (!m_banding || band == nullptr || row < 0 || row >= m_height)
            return -1;
        // From here on rows are counted with the top border included. With bands of 16 rows, the
        // first starts at developed row 2 and leaves m_nextRow at 18, which is exactly where the
        // band for row 16 begins.
        const int32_t developedRow = row + kBorderY;
        if (developedRow < m_nextRow) {
            int w = 0, h = 0;
            static_cast<void>(m_developer.Close());
            if (Develop(&w, &h) != 0)
                return -1;
            m_nextRow = 0;
        }
        // Rows can only be passed over by developing them, so this drops the top border and any
        // rows the caller skipped.
        while (m_nextRow < developedRow) {
            if (m_developer.NextRow16() == nullptr)
                return -1;
            ++m_nextRow;
        }
        uint8_t* out = static_cast<uint8_t*>(band);
        for (int32_t r = 0; r < m_rowsPerBand; ++r) {
            uint16_t* target = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(r) * m_bytesPerRow);
            // Rows below the image are zeroed without asking the developer. With a height of 100
            // and 16 rows per band, the band at row 96 has 4 image rows and 12 zero rows.
            if (row + r >= m_height) {
                memset(target, 0, static_cast<size_t>(m_width) * 6);
                continue;
            }
            const uint16_t* source = m_developer.NextRow16();
            if (source == nullptr)
                return -1;
            ++m_nextRow;
            // The developer's rows hold four samples per pixel; the first three are copied and the
            // fourth is dropped. Pixel 0 starts at source sample 12, past the left border.
            for (int32_t x = 0; x < m_width; ++x)
                memcpy(target + 3 * x, source + 4 * (x + kBorderX), 6);
        }
        return 0;
    }
    int32_t EndBands() override
    {
        m_banding = false;
        static_cast<void>(m_developer.Close());
        return 0;
    }
    // One band of one row, developed for the one pixel.
    int32_t GetPixel(int32_t x, int32_t y, uint16_t* red, uint16_t* green, uint16_t* blue) override
    {
        // Refused while bands are being read, since it uses the same developer and its EndBands
        // would finish the caller's sequence.
        if (red == nullptr || green == nullptr || blue == nullptr || x < 0 || y < 0 || x >= m_width || y >= m_height ||
            m_banding)
            return -1;
        std::vector<uint16_t> row(static_cast<size_t>(m_width) * 3);
        int32_t r = BeginBands(1, m_width * 6, 0);
        if (r == 0)
            r = ReadBand(y, row.data());
        // Called after a failure too, so the developer is closed and banding is off whatever
        // happened.
        static_cast<void>(EndBands());
        if (r != 0)
            return -1;
        *blue = row[static_cast<size_t>(x) * 3];
        *green = row[static_cast<size_t>(x) * 3 + 1];
        *red = row[static_cast<size_t>(x) * 3 + 2];
        return 0;
    }

private:
    // Being private, it cannot be called by outside code, which has to give up its reference with
    // Release instead.
    ~RawImage() { static_cast<void>(m_developer.Close()); }

    static int32_t Put(int32_t* out, int32_t value)
    {
        if (out == nullptr)
            return -1;
        *out = value;
        return 0;
    }
    int32_t GetRange(int32_t* minimum, int32_t* maximum)
    {
        if (minimum == nullptr || maximum == nullptr)
            return -1;
        *minimum = m_minimum;
        *maximum = m_maximum;
        return 0;
    }
    // All or nothing: values is written only if the tag holds at least count numbers, so the
    // caller's defaults are never partly replaced.
    void Shorts(uint16_t number, uint16_t* values, int count)
    {
        OvkZTiffExifTag tag;
        OvkZTypedBuffer<uint16_t> v;
        if (m_note.FindMakerNoteTag(&tag, number) == kOvkOk && tag.GetShorts(&v) == kOvkOk && v.GetCount() >= count)
            memcpy(values, v.GetData(), static_cast<size_t>(count) * sizeof(uint16_t));
    }
    // Starts a development from the first row with the settings stored at that moment; later
    // changes need a new start. Callers that may have one open close it first.
    int32_t Develop(int* width, int* height)
    {
        OvkRawDevelopParams params;
        if (m_exposureSet) {
            // Stops become a linear factor: 1.0 doubles the exposure and 0.0 leaves a factor of 1.
            const double gain = pow(2.0, m_exposure);
            static_cast<void>(params.SetExposure(2, &gain));
        }
        if (m_whiteBalanceMode == 1)
            static_cast<void>(params.SetWhiteBalance(2, &m_red, &m_blue, nullptr));
        // Every development gets a new storage over the file copy. It is handed to the developer
        // and not deleted here.
        OvkZStorageMemBrowse* storage = new (std::nothrow)
            OvkZStorageMemBrowse(m_file.data(), static_cast<int>(m_file.size()));
        if (storage == nullptr)
            return -1;
        return m_developer.Develop(storage, true, &params, kTrfKind, width, height, nullptr, false, false, nullptr,
                                   nullptr, nullptr, nullptr, nullptr) == kOvkOk
                   ? 0
                   : -1;
    }

    std::vector<uint8_t> m_file;
    OvkZTiffExifTalvorn m_note;
    OvkRawDeveloper m_developer;
    int32_t m_width = 0, m_height = 0;
    int32_t m_minimum = -2, m_maximum = 2;
    double m_exposure = 0.0;
    // Tells an exposure that was never set from one set to 0; without it Develop passes no
    // exposure at all.
    bool m_exposureSet = false;
    int32_t m_whiteBalanceMode = 0;
    double m_red = 1.0, m_blue = 1.0;
    // m_nextRow is the index of the row the developer will deliver next, border included, so it
    // must go back to 0 with each new development and up by one with each row taken.
    int32_t m_rowsPerBand = 0, m_bytesPerRow = 0, m_nextRow = 0;
    bool m_banding = false;
};

}  // namespace tal_raw_lib
}  // namespace

extern "C" {

// On success the caller receives the object's reference. On failure the result is null, provided
// out itself is not.
__declspec(dllexport) int32_t TalRawOpen(ITalRawImage** out, ITalImgProperty* property, intptr_t)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    tal_raw_lib::RawImage* image = new (std::nothrow) tal_raw_lib::RawImage;
    if (image == nullptr)
        return -1;
    if (image->Open(property) != 0) {
        // Drops the only reference, which is how a half-opened image is discarded.
        image->Release();
        return -1;
    }
    *out = image;
    return 0;
}

}  // extern "C"
