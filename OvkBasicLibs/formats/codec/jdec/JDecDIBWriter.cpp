// Older JPEG decoder: the pixel sink that converts samples (four times the
// sample scale, no level shift) into 24-bit pixels of a bottom-up DIB.
//
// YCbCr goes through five tables of 4,096 entries indexed by the low 12 bits
// of a sample (four lookups, three additions and three shifts per pixel);
// the tables are built once for the process. Grey and RGB samples are
// brought back to 8 bits by the same scale: value / 4 + 128, rounded.
#include "JDecLocal.h"

#include <string.h>

namespace {
namespace j_dec_dib_writer {

int Clamp(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// A sample at fourfold scale around 0 as an 8-bit level.
int Level(int sample)
{
    return Clamp((sample + 514) >> 2);
}

struct YccTables {
    int32_t t[5][4096];  // Y, Cb to green, Cr to green, Cr to red, Cb to blue

    YccTables()
    {
        static const int32_t kC[5] = {16384, -5637, -11699, 22970, 29032};
        for (int i = 0; i < 5; ++i) {
            const int32_t c = kC[i];
            const int32_t s = i == 0 ? (1024 - 1) * c / 2 : c / 2;
            const int32_t n = i == 0 ? -(3 * 512 + 1) * c : -(4096 + 1) * c / 2;
            for (int j = 0; j < 2048; ++j) {
                t[i][j] = s + j * c;
                t[i][2048 + j] = n + j * c;
            }
        }
    }
};

// Built at first use; C++ makes the first use thread-safe.
const YccTables& Tables()
{
    static const YccTables tables;
    return tables;
}

void ConvertYcc(JPixelConverter* self, const int* const* samples)
{
    const YccTables& y = Tables();
    const int iy = *samples[0] & 0xFFF, cb = *samples[1] & 0xFFF, cr = *samples[2] & 0xFFF;
    self->m_red = Clamp((y.t[0][iy] + y.t[3][cr]) >> 16);
    self->m_green = Clamp((y.t[0][iy] + y.t[1][cb] + y.t[2][cr]) >> 16);
    self->m_blue = Clamp((y.t[0][iy] + y.t[4][cb]) >> 16);
}

void ConvertRgb(JPixelConverter* self, const int* const* samples)
{
    self->m_red = Level(*samples[0]);
    self->m_green = Level(*samples[1]);
    self->m_blue = Level(*samples[2]);
}

void ConvertGrey(JPixelConverter* self, const int* const* samples)
{
    self->m_red = self->m_green = self->m_blue = Level(*samples[0]);
}

}  // namespace j_dec_dib_writer
}  // namespace

void JPixelConverter::Select(JHeaderInfo& header)
{
    using namespace j_dec_dib_writer;
    if (header.colourType == kJColourUndecided) {
        if (header.components == 1) {
            header.colourType = kJColourGrey;
        } else if (header.components == 3) {
            const bool rgb = header.component[0].id != 1 && header.component[0].id == 'R' &&
                             header.component[1].id == 'G' && header.component[2].id == 'B';
            header.colourType = rgb ? kJColourRGB : kJColourYCbCr;
        }
    }
    if (header.colourType == kJColourYCbCr) {
        Tables();
        m_function = ConvertYcc;
    } else if (header.colourType == kJColourRGB) {
        m_function = ConvertRgb;
    } else {
        m_function = ConvertGrey;
    }
}

JDIBWriter::JDIBWriter(JHeaderInfo& header, const BITMAPINFOHEADER& info, void* bits)
    : m_bits(static_cast<unsigned char*>(bits)), m_info(&info), m_header(&header), m_width(info.biWidth),
      m_height(info.biHeight), m_rowBytes(static_cast<int>((3LL * info.biWidth + 3) & ~3LL))
{
    m_converter.Select(header);
    if (info.biBitCount != 24 || info.biCompression != BI_RGB)
        throw JXERR(kJErrUnsupported);
}

void JDIBWriter::WriteRect(int x, int y, int width, int height, const JPlanes& planes)
{
    using namespace j_dec_dib_writer;
    const int n = width < m_width - x ? width : m_width - x;
    const int rows = height < m_height - y ? height : m_height - y;
    if (n <= 0 || rows < 0 || x < 0 || y < 0 || !m_bits)
        return;
    const bool ycc = m_header->colourType == kJColourYCbCr && m_header->components >= 3;
    const YccTables* t = ycc ? &Tables() : nullptr;
    for (int j = 0; j < rows; ++j) {
        unsigned char* out = m_bits + static_cast<size_t>(m_height - 1 - y - j) * m_rowBytes +
                             3 * static_cast<size_t>(x);
        const size_t at = static_cast<size_t>(j) * width;
        if (ycc) {
            const int* py = planes.plane[0] + at;
            const int* pb = planes.plane[1] + at;
            const int* pr = planes.plane[2] + at;
            for (int i = 0; i < n; ++i) {
                const int32_t yv = t->t[0][py[i] & 0xFFF];
                const int cb = pb[i] & 0xFFF, cr = pr[i] & 0xFFF;
                out[0] = static_cast<unsigned char>(Clamp((yv + t->t[4][cb]) >> 16));
                out[1] = static_cast<unsigned char>(Clamp((yv + t->t[1][cb] + t->t[2][cr]) >> 16));
                out[2] = static_cast<unsigned char>(Clamp((yv + t->t[3][cr]) >> 16));
                out += 3;
            }
            continue;
        }
        const int used = m_header->colourType == kJColourRGB ? 3 : 1;
        for (int i = 0; i < n; ++i) {
            const int* samples[3];
            for (int c = 0; c < 3; ++c)
                samples[c] = planes.plane[c < used ? c : 0] + at + i;
            m_converter.Convert(samples);
            out[0] = static_cast<unsigned char>(m_converter.m_blue);
            out[1] = static_cast<unsigned char>(m_converter.m_green);
            out[2] = static_cast<unsigned char>(m_converter.m_red);
            out += 3;
        }
    }
}
