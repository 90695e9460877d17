// The libjpeg glue: stream link, source and destination managers, error
// exit, and the decompressor, compressor and transcoder over them.
//
// Each operation that calls libjpeg arms the jump buffer of its error
// manager first. An error exit lands back in that operation, which destroys
// the libjpeg object (and everything libjpeg allocated with it) and answers
// -1. The objects live in calloc'ed plain structures, so the jump passes no
// destructor; buffers of our own are taken before libjpeg is called.
#include "OvkBJpegLocal.h"

#include "OvkZStorage.h"

#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkb_jpeg_glue {

// Moves JPEG data between stream objects and libjpeg in 4096-byte blocks and turns libjpeg's fatal
// errors into return codes. Reading runs Open, StartRows, ReadRow per row, FinishRows, Close, and
// delivers bottom-padded-free top-down rows in BGR order; writing runs Open, SetSize, Start,
// WriteRow per row, Finish, Close. The "created" flags record which libjpeg objects exist, so that
// error branches and Close can both clean up without destroying one twice. Closing the stream is
// separate from destroying the libjpeg object: after a failure the stream stays open until Close.
// The transcoder runs a reader and a writer together and passes DCT coefficients between them
// without decoding to pixels.
const int kBlockBytes = 4096;
// Handed to libjpeg's create calls with the structure size; libjpeg raises an error if either
// differs from what it was built with.
const int kJpegVersion = 62;
// Pixels per metre of one dot per inch.
const double kInchesPerMetre = 39.37007874015748;

// A missing stream gives 0 bytes, which FillInput treats like the end of the data.
int LinkRead(void* buffer, int count, OvkB_JpegStreamLink* link)
{
    return link && link->stream ? link->stream->Read(buffer, count) : 0;
}

int LinkWrite(const void* buffer, int count, OvkB_JpegStreamLink* link)
{
    return link && link->stream ? link->stream->Write(buffer, count) : 0;
}

// libjpeg's ERREXIT and WARNMS with the cast to the common object named:
// the message code set, then the error exit (which does not come back) or
// the warning.
template <typename Info> void ExitWith(Info info, int code)
{
    info->err->msg_code = code;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
}

// Level -1 marks a warning: the standard handler adds it to num_warnings, the count that the
// strict checks of the decompressor read.
template <typename Info> void WarnWith(Info info, int code)
{
    info->err->msg_code = code;
    (*info->err->emit_message)(reinterpret_cast<j_common_ptr>(info), -1);
}

// ---- source manager

struct SourceManager {
    // Must stay the first member, because libjpeg keeps only a pointer to this part and the
    // callbacks cast it back to the whole structure.
    jpeg_source_mgr pub;
    OvkB_JpegStreamLink* link;  // not owned
    JOCTET* buffer;             // libjpeg's permanent pool
    // Tells an empty stream, which is an error, from one that merely ends early.
    boolean startOfFile;
};

void InitSource(j_decompress_ptr info)
{
    reinterpret_cast<SourceManager*>(info->src)->startOfFile = TRUE;
}

// Called by libjpeg when its input runs out. It always supplies bytes and returns TRUE, since
// FALSE would ask libjpeg to suspend, which the callers here do not handle.
boolean FillInput(j_decompress_ptr info)
{
    SourceManager* s = reinterpret_cast<SourceManager*>(info->src);
    int n = s->link->read(s->buffer, kBlockBytes, s->link);
    if (n <= 0) {
        if (s->startOfFile)
            ExitWith(info, JERR_INPUT_EMPTY);
        // The data ended early: a fake EOI lets libjpeg end the picture with
        // the rows it has, and the warning tells strict callers.
        WarnWith(info, JWRN_JPEG_EOF);
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    } else if (n > kBlockBytes) {
        n = kBlockBytes;
    }
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = static_cast<size_t>(n);
    s->startOfFile = FALSE;
    return TRUE;
}

// Skips by consuming whole blocks and refilling, so the stream needs no seek. With 1000 bytes
// buffered and 10000 to skip, full 4096-byte reads leave 9000, 4904 and then 808; the last 808
// come off the current block and 3288 remain. After the end of the data each refill still gives
// the 2 bytes of the fake EOI, so the loop ends.
void SkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    SourceManager* s = reinterpret_cast<SourceManager*>(info->src);
    while (count > static_cast<long>(s->pub.bytes_in_buffer)) {
        count -= static_cast<long>(s->pub.bytes_in_buffer);
        FillInput(info);
    }
    s->pub.next_input_byte += count;
    s->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) { }

// ---- destination manager

struct DestinationManager {
    jpeg_destination_mgr pub;
    OvkB_JpegStreamLink* link;  // not owned
    JOCTET* buffer;             // libjpeg's image pool
};

// libjpeg calls this at the start of each image. The block comes from the image pool, which is
// released when the image is finished, so it has to be taken anew here.
void InitDestination(j_compress_ptr info)
{
    DestinationManager* d = reinterpret_cast<DestinationManager*>(info->dest);
    d->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kBlockBytes));
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kBlockBytes;
}

boolean EmptyOutput(j_compress_ptr info)
{
    DestinationManager* d = reinterpret_cast<DestinationManager*>(info->dest);
    // libjpeg calls this with the block full, and its contract is to write the whole block
    // whatever free_in_buffer says at that moment. A short write counts as a failure.
    if (d->link->write(d->buffer, kBlockBytes, d->link) != kBlockBytes)
        ExitWith(info, JERR_FILE_WRITE);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kBlockBytes;
    return TRUE;
}

// Writes the part of the last block that is in use: with 4000 bytes free, 96 are left to write.
// libjpeg calls this from jpeg_finish_compress but not when an object is destroyed, so an
// abandoned picture loses its unwritten tail.
void TermDestination(j_compress_ptr info)
{
    DestinationManager* d = reinterpret_cast<DestinationManager*>(info->dest);
    const int left = kBlockBytes - static_cast<int>(d->pub.free_in_buffer);
    if (left > 0 && d->link->write(d->buffer, left, d->link) != left)
        ExitWith(info, JERR_FILE_WRITE);
}

// The end of the glue objects' Close: -1 without a stream, 0 when it was
// not opened, else its Close result.
int CloseStream(OvkB_JpegFIO* stream, bool* open)
{
    if (!stream)
        return -1;
    // The flag is cleared before closing, so a second Close, such as the destructor's after an
    // explicit one, returns 0 and leaves the stream alone.
    if (!*open)
        return 0;
    *open = false;
    return stream->Close();
}

// Rounds a row up to a multiple of 4 bytes, as bitmap rows need: 15 becomes 16, and 16 stays 16.
int PaddedRow(long long bytes)
{
    return static_cast<int>((bytes + 3) / 4 * 4);
}

}  // namespace ovkb_jpeg_glue
}  // namespace

// ---------------------------------------------------------------------------
// Streams, link and managers

int OvkB_JpegFIOZStorage::Read(void* buffer, int count)
{
    if (!m_storage || !buffer || count <= 0)
        return 0;
    // The storage takes the wanted count and replaces it with the count it moved. A storage error
    // becomes 0 here, so to FillInput a failed read looks the same as the end of the data.
    int n = count;
    if (m_storage->Read(buffer, &n) != kOvkOk)
        return 0;
    return n < 0 ? 0 : n;
}

int OvkB_JpegFIOZStorage::Write(const void* buffer, int count)
{
    if (!m_storage || !buffer || count <= 0)
        return 0;
    int n = count;
    if (m_storage->Write(buffer, &n) != kOvkOk)
        return 0;
    return n < 0 ? 0 : n;
}

void OvkB_JpegLinkStream(OvkB_JpegStreamLink* link, OvkB_JpegFIO* stream)
{
    link->read = ovkb_jpeg_glue::LinkRead;
    link->write = ovkb_jpeg_glue::LinkWrite;
    link->stream = stream;
}

// Fills in libjpeg's standard handlers, then replaces the fatal one. jpeg_std_error also sets the
// warning count to 0, so each Open counts afresh. The manager must outlive the libjpeg object that
// points to it.
jpeg_error_mgr* OvkB_JpegInitErrors(OvkB_JpegErrorManager* manager, bool silent)
{
    jpeg_error_mgr* e = jpeg_std_error(&manager->pub);
    e->error_exit = OvkB_JpegErrorExit;
    manager->silent = silent;
    return e;
}

void OvkB_JpegErrorExit(j_common_ptr info)
{
    OvkB_JpegErrorManager* m = reinterpret_cast<OvkB_JpegErrorManager*>(info->err);
    if (!m->silent)
        (*info->err->output_message)(info);
    // The jump buffer must have been armed by a function that is still running. The builtin
    // accepts only 1 as its value.
    __builtin_longjmp(m->jump, 1);
}

// May be called again on the same object: the manager and its block live in the permanent pool
// until the object is destroyed, so they are allocated once and only the link and callbacks are
// set anew.
void OvkB_JpegInstallSource(j_decompress_ptr info, OvkB_JpegStreamLink* link)
{
    using namespace ovkb_jpeg_glue;
    j_common_ptr common = reinterpret_cast<j_common_ptr>(info);
    if (!info->src) {
        info->src = static_cast<jpeg_source_mgr*>(
            (*info->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(SourceManager)));
        SourceManager* s = reinterpret_cast<SourceManager*>(info->src);
        s->buffer = static_cast<JOCTET*>((*info->mem->alloc_small)(common, JPOOL_PERMANENT, kBlockBytes));
    }
    SourceManager* s = reinterpret_cast<SourceManager*>(info->src);
    s->link = link;
    s->pub.init_source = InitSource;
    s->pub.fill_input_buffer = FillInput;
    s->pub.skip_input_data = SkipInput;
    s->pub.resync_to_restart = jpeg_resync_to_restart;
    s->pub.term_source = TermSource;
    // An empty buffer makes libjpeg call FillInput at its first read, so nothing is read from the
    // stream here.
    s->pub.bytes_in_buffer = 0;
    s->pub.next_input_byte = nullptr;
}

void OvkB_JpegInstallDestination(j_compress_ptr info, OvkB_JpegStreamLink* link)
{
    using namespace ovkb_jpeg_glue;
    if (!info->dest)
        info->dest = static_cast<jpeg_destination_mgr*>((*info->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(DestinationManager)));
    DestinationManager* d = reinterpret_cast<DestinationManager*>(info->dest);
    d->link = link;
    // InitDestination allocates the block when compression starts.
    d->buffer = nullptr;
    d->pub.init_destination = InitDestination;
    d->pub.empty_output_buffer = EmptyOutput;
    d->pub.term_destination = TermDestination;
}

// ---------------------------------------------------------------------------
// Decompressor

struct OvkB_JpegDecompressState {
    jpeg_decompress_struct info;
    OvkB_JpegErrorManager errors;
    OvkB_JpegStreamLink link;
    bool created;
};

OvkB_JpegDecompress::OvkB_JpegDecompress(OvkB_JpegFIO* stream) : m_stream(stream)
{
    // Zeroed memory makes "created" false, so Close and Fail are harmless before the first Open. A
    // failed allocation is reported by Open.
    m_state = static_cast<OvkB_JpegDecompressState*>(calloc(1, sizeof(OvkB_JpegDecompressState)));
}

OvkB_JpegDecompress::~OvkB_JpegDecompress()
{
    (void)Close();
    free(m_info);
    free(m_state);
}

// Common error exit: destroys the libjpeg object and returns -1. The sample row lay in libjpeg's
// image pool and goes with it, so its pointer is cleared to make ReadRow refuse. The bitmap header
// is separate memory and stays.
int OvkB_JpegDecompress::Fail()
{
    if (m_state && m_state->created)
        jpeg_destroy_decompress(&m_state->info);
    if (m_state)
        m_state->created = false;
    m_sampleRow = nullptr;
    return -1;
}

// Opens the stream, reads the JPEG header, starts decompression and builds the bitmap header. A
// stream that does not open returns its own code; libjpeg errors return -1.
int OvkB_JpegDecompress::Open()
{
    using namespace ovkb_jpeg_glue;
    if (!m_stream || !m_state)
        return -1;
    if (m_state->created)
        (void)Fail();
    const int r = m_stream->OpenRead();
    if (r != 0)
        return r;
    OvkB_JpegLinkStream(&m_state->link, m_stream);
    m_streamOpen = true;
    m_rowsRead = 0;
    j_decompress_ptr d = &m_state->info;
    // The error manager must be in place and the jump armed before the create call, because
    // creation can itself fail. "created" is still false then, so Fail does not destroy a
    // half-made object.
    d->err = OvkB_JpegInitErrors(&m_state->errors, false);
    if (!OVKB_JPEG_TRY(&m_state->errors))
        return Fail();
    jpeg_CreateDecompress(d, kJpegVersion, sizeof(jpeg_decompress_struct));
    m_state->created = true;
    OvkB_JpegInstallSource(d, &m_state->link);
    jpeg_read_header(d, TRUE);
    jpeg_start_decompress(d);
    // Has to follow jpeg_start_decompress, which settles the output size, component count and any
    // colour map that the header is built from.
    BuildBitmapInfo();
    if (!m_info)
        return Fail();
    // In strict mode a warning fails the call, but the libjpeg object is kept: the getters still
    // answer, and Close destroys it.
    if (m_strict && d->err->num_warnings != 0)
        return -1;
    return 0;
}

// Describes the output as a bitmap: 24 bits for unquantized RGB, 32 for CMYK, otherwise 8 with a
// 256-entry palette. The header takes 40 bytes, or 1064 with the palette. If memory runs out
// m_info stays null, which Open takes as failure.
void OvkB_JpegDecompress::BuildBitmapInfo()
{
    using namespace ovkb_jpeg_glue;
    free(m_info);
    m_info = nullptr;
    m_infoSize = 0;
    const jpeg_decompress_struct& d = m_state->info;
    const bool rgb = d.out_color_space == JCS_RGB;
    const bool cmyk = d.out_color_space == JCS_CMYK;
    int bits = 8;
    if (rgb && !d.quantize_colors)
        bits = 24;
    else if (cmyk)
        bits = 32;
    const bool palette = bits == 8;
    const int size = static_cast<int>(sizeof(BITMAPINFOHEADER)) + (palette ? 256 * 4 : 0);
    unsigned char* info = static_cast<unsigned char*>(calloc(1, static_cast<size_t>(size)));
    if (!info)
        return;
    // Five RGB pixels need 15 bytes and get a 16-byte row.
    m_rowBytes = PaddedRow(static_cast<long long>(d.output_components) * d.output_width);
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = static_cast<LONG>(d.output_width);
    // A negative height marks the rows as top-down, the order in which libjpeg delivers them.
    h.biHeight = -static_cast<LONG>(d.output_height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = cmyk ? 4 : BI_RGB;
    h.biSizeImage = static_cast<DWORD>(static_cast<long long>(m_rowBytes) * d.output_height);
    // Unit 1 is dots per inch: 300 gives 11811 per metre and 72 gives 2834, the fraction being
    // dropped. Unit 2 is dots per centimetre, so 118 gives 11800. For other units the fields stay
    // 0.
    if (d.density_unit == 1) {
        h.biXPelsPerMeter = static_cast<LONG>(d.X_density * kInchesPerMetre);
        h.biYPelsPerMeter = static_cast<LONG>(d.Y_density * kInchesPerMetre);
    } else if (d.density_unit == 2) {
        h.biXPelsPerMeter = static_cast<LONG>(d.X_density) * 100;
        h.biYPelsPerMeter = static_cast<LONG>(d.Y_density) * 100;
    }
    h.biClrUsed = palette ? 256 : 0;
    memcpy(info, &h, sizeof h);
    if (palette) {
        unsigned char* p = info + sizeof h;
        // Palette entries are blue, green, red and a zero byte, while libjpeg's colour map holds
        // red first, hence the reversed indices. Entries past the actual number of colours stay
        // black from calloc. Without quantization the palette is a plain grey ramp.
        if (d.quantize_colors && d.colormap) {
            const int n = d.actual_number_of_colors < 256 ? d.actual_number_of_colors : 256;
            for (int i = 0; i < n; ++i) {
                if (d.out_color_components >= 3) {
                    p[4 * i] = d.colormap[2][i];
                    p[4 * i + 1] = d.colormap[1][i];
                    p[4 * i + 2] = d.colormap[0][i];
                } else {
                    p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = d.colormap[0][i];
                }
            }
        } else {
            for (int i = 0; i < 256; ++i)
                p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = static_cast<unsigned char>(i);
        }
    }
    m_info = info;
    m_infoSize = size;
    m_outputKind = cmyk ? 4 : 0;
}

// With a null destination the object's own block is returned; it stays valid until the next Open
// or the destructor, not just until Close. Otherwise the destination must have room for m_infoSize
// bytes.
const void* OvkB_JpegDecompress::CopyBitmapInfo(void* destination) const
{
    if (!m_info)
        return nullptr;
    if (!destination)
        return m_info;
    memcpy(destination, m_info, static_cast<size_t>(m_infoSize));
    return destination;
}

int OvkB_JpegDecompress::GetWidth() const
{
    return m_state && m_state->created ? static_cast<int>(m_state->info.output_width) : 0;
}

int OvkB_JpegDecompress::GetHeight() const
{
    return m_state && m_state->created ? static_cast<int>(m_state->info.output_height) : 0;
}

int OvkB_JpegDecompress::GetRowBytes() const
{
    return m_state && m_state->created ? m_rowBytes : 0;
}

int OvkB_JpegDecompress::GetComponents() const
{
    return m_state && m_state->created ? m_state->info.output_components : 0;
}

// True for any file with more than one scan, which includes a sequential JPEG that stores its
// components in separate scans.
bool OvkB_JpegDecompress::IsProgressive() const
{
    return m_state && m_state->created && jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&m_state->info));
}

bool OvkB_JpegDecompress::IsArithmetic() const
{
    return m_state && m_state->created && m_state->info.arith_code;
}

void OvkB_JpegDecompress::GetDensity(int* unit, int* x, int* y) const
{
    const bool ok = m_state && m_state->created;
    if (unit)
        *unit = ok ? m_state->info.density_unit : 0;
    if (x)
        *x = ok ? m_state->info.X_density : 0;
    if (y)
        *y = ok ? m_state->info.Y_density : 0;
}

// The count lies in our own state rather than in libjpeg's memory, so it can still be read after
// Close.
long OvkB_JpegDecompress::GetWarnings() const
{
    return m_state ? m_state->errors.pub.num_warnings : 0;
}

// Must run between Open and the first ReadRow, which refuses to work without the sample row
// allocated here.
int OvkB_JpegDecompress::StartRows()
{
    if (!m_state || !m_state->created)
        return -1;
    j_decompress_ptr d = &m_state->info;
    // Arming again is necessary: the buffer saved by Open refers to a stack frame that ended when
    // Open returned.
    if (!OVKB_JPEG_TRY(&m_state->errors))
        return Fail();
    m_sampleRow = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                          static_cast<JDIMENSION>(m_rowBytes), 1);
    m_rowsRead = 0;
    if (m_strict && d->err->num_warnings != 0)
        return -1;
    return 0;
}

// Decodes the next row into the caller's buffer, which must hold GetRowBytes() bytes. Returns null
// past the last row, after an error, or in strict mode once there is a warning; in that last case
// the buffer was still filled and the row counted.
void* OvkB_JpegDecompress::ReadRow(void* buffer)
{
    if (!m_state || !m_state->created || !m_sampleRow || !buffer)
        return nullptr;
    j_decompress_ptr d = &m_state->info;
    if (m_rowsRead >= static_cast<int>(d->output_height))
        return nullptr;
    if (!OVKB_JPEG_TRY(&m_state->errors)) {
        (void)Fail();
        return nullptr;
    }
    if (jpeg_read_scanlines(d, m_sampleRow, 1) != 1)
        return nullptr;
    const unsigned char* in = m_sampleRow[0];
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const int width = static_cast<int>(d->output_width);
    const int bytes = d->output_components * width;
    // libjpeg gives red first and the bitmap wants blue first, so 10 20 30 becomes 30 20 10. Grey,
    // palette and CMYK rows are copied as they are.
    if (d->output_components == 3) {
        for (int x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    } else {
        memcpy(out, in, static_cast<size_t>(bytes));
    }
    // Clears the padding so that no leftover bytes reach the caller: one byte for a row of five
    // RGB pixels.
    memset(out + bytes, 0, static_cast<size_t>(m_rowBytes - bytes));
    ++m_rowsRead;
    if (m_strict && d->err->num_warnings != 0)
        return nullptr;
    return buffer;
}

int OvkB_JpegDecompress::FinishRows()
{
    if (!m_state || !m_state->created)
        return -1;
    j_decompress_ptr d = &m_state->info;
    // jpeg_finish_decompress raises an error while rows are unread, so stopping early counts as
    // success here and the cleanup is left to Close.
    if (m_rowsRead < static_cast<int>(d->output_height))
        return 0;
    if (!OVKB_JPEG_TRY(&m_state->errors))
        return Fail();
    jpeg_finish_decompress(d);
    return 0;
}

int OvkB_JpegDecompress::Close()
{
    using namespace ovkb_jpeg_glue;
    if (m_state && m_state->created) {
        jpeg_destroy_decompress(&m_state->info);
        m_state->created = false;
    }
    m_sampleRow = nullptr;
    return CloseStream(m_stream, &m_streamOpen);
}

// ---------------------------------------------------------------------------
// Compression objects, shared with the codec library's encoder

int OvkB_JpegCreateCompress(OvkB_JpegCompressState* state, OvkB_JpegFIO* stream, bool silent)
{
    using namespace ovkb_jpeg_glue;
    (void)OvkB_JpegDestroyCompress(state);
    OvkB_JpegLinkStream(&state->link, stream);
    j_compress_ptr c = &state->info;
    c->err = OvkB_JpegInitErrors(&state->errors, silent);
    if (!OVKB_JPEG_TRY(&state->errors))
        return OvkB_JpegDestroyCompress(state);
    jpeg_CreateCompress(c, kJpegVersion, sizeof(jpeg_compress_struct));
    state->created = true;
    OvkB_JpegInstallDestination(c, &state->link);
    return 0;
}

// Returns -1 even when all went well, so that error branches can return its result directly;
// callers that merely clean up ignore it. Null and repeated calls do nothing.
int OvkB_JpegDestroyCompress(OvkB_JpegCompressState* state)
{
    if (state && state->created)
        jpeg_destroy_compress(&state->info);
    if (state)
        state->created = false;
    return -1;
}

// The input colour space must be set before jpeg_set_defaults, which picks the JPEG colour space
// from it. That call also resets quality and density, so callers set those afterwards. It can
// raise an error, so the jump must be armed.
void OvkB_JpegSetRgbDefaults(j_compress_ptr info, int width, int height)
{
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
}

// Converts one row to RGB in the caller's scratch buffer of 3 * width bytes and compresses it.
// step is the distance between pixels: with 4, the bytes 10 20 30 40 give 30 20 10 and the fourth
// is dropped.
int OvkB_JpegWriteBgrRow(OvkB_JpegCompressState* state, const void* row, int width, int step, unsigned char* rgb)
{
    if (!state || !state->created || !row || !rgb)
        return -1;
    const unsigned char* in = static_cast<const unsigned char*>(row);
    for (int x = 0; x < width; ++x) {
        rgb[3 * x] = in[step * x + 2];
        rgb[3 * x + 1] = in[step * x + 1];
        rgb[3 * x + 2] = in[step * x];
    }
    if (!OVKB_JPEG_TRY(&state->errors))
        return OvkB_JpegDestroyCompress(state);
    JSAMPROW rows[1] = {rgb};
    jpeg_write_scanlines(&state->info, rows, 1);
    return 0;
}

// Writes out what libjpeg still holds, ending with TermDestination. If rows are missing libjpeg
// raises an error, and the result is -1 with the object destroyed. After success the object
// remains until it is destroyed separately.
int OvkB_JpegFinishCompress(OvkB_JpegCompressState* state)
{
    if (!state || !state->created)
        return -1;
    if (!OVKB_JPEG_TRY(&state->errors))
        return OvkB_JpegDestroyCompress(state);
    jpeg_finish_compress(&state->info);
    return 0;
}

// ---------------------------------------------------------------------------
// Compressor

OvkB_JpegCompress::OvkB_JpegCompress(OvkB_JpegFIO* stream) : m_stream(stream)
{
    m_state = static_cast<OvkB_JpegCompressState*>(calloc(1, sizeof(OvkB_JpegCompressState)));
}

OvkB_JpegCompress::~OvkB_JpegCompress()
{
    (void)Close();
    free(m_state);
}

int OvkB_JpegCompress::Open()
{
    if (!m_stream || !m_state)
        return -1;
    const int r = m_stream->OpenWrite();
    if (r != 0)
        return r;
    m_streamOpen = true;
    // The size is forgotten at each Open, so SetSize must come between Open and Start; quality and
    // density are kept.
    m_width = m_height = m_bits = m_rowBytes = 0;
    return OvkB_JpegCreateCompress(m_state, m_stream, false);
}

int OvkB_JpegCompress::SetSize(int width, int height, int bits)
{
    if ((bits != 24 && bits != 32) || width < 1 || height < 1 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION)
        return -1;
    m_width = width;
    m_height = height;
    m_bits = bits;
    // Source rows are padded to 4 bytes: width 5 gives (15 + 3) & ~3 = 16 at 24 bits, and 20 at 32
    // bits.
    m_rowBytes = bits == 24 ? (3 * width + 3) & ~3 : 4 * width;
    return 0;
}

void OvkB_JpegCompress::SetQuality(int quality)
{
    m_quality = quality <= 0 ? 1 : quality > 100 ? 100 : quality;
}

void OvkB_JpegCompress::SetDensity(int x, int y, int unit)
{
    m_densityX = x;
    m_densityY = y;
    m_densityUnit = unit;
}

// Needs a successful Open and SetSize. Allocates the conversion row and writes the start of the
// JPEG stream; any earlier row buffer is released first.
int OvkB_JpegCompress::Start()
{
    if (!m_state || !m_state->created || m_width < 1 || m_height < 1)
        return -1;
    free(m_row);
    m_row = static_cast<unsigned char*>(malloc(static_cast<size_t>(m_width) * 3));
    if (!m_row)
        return OvkB_JpegDestroyCompress(m_state);
    j_compress_ptr c = &m_state->info;
    if (!OVKB_JPEG_TRY(&m_state->errors))
        return OvkB_JpegDestroyCompress(m_state);
    OvkB_JpegSetRgbDefaults(c, m_width, m_height);
    if (m_densityUnit == 1) {
        c->density_unit = 1;
        c->X_density = static_cast<UINT16>(m_densityX);
        c->Y_density = static_cast<UINT16>(m_densityY);
    } else if (m_densityUnit == 2) {
        // Dots per metre become JFIF's dots per centimetre, rounded.
        c->density_unit = 2;
        // For example 11811 per metre gives 11861 / 100 = 118, and 2835 gives 28.
        c->X_density = static_cast<UINT16>((m_densityX + 50) / 100);
        c->Y_density = static_cast<UINT16>((m_densityY + 50) / 100);
    } else {
        c->density_unit = 0;
        c->X_density = 0;
        c->Y_density = 0;
    }
    // TRUE limits the quantization values to 255, which baseline decoders need.
    jpeg_set_quality(c, m_quality, TRUE);
    // TRUE has all tables written, so the output is a complete JPEG stream on its own.
    jpeg_start_compress(c, TRUE);
    m_rowsWritten = 0;
    return 0;
}

int OvkB_JpegCompress::WriteRow(const void* row)
{
    // No row buffer means Start has not run since the last Close.
    if (!m_row)
        return -1;
    const int r = OvkB_JpegWriteBgrRow(m_state, row, m_width, m_bits == 32 ? 4 : 3, m_row);
    if (r == 0)
        ++m_rowsWritten;
    return r;
}

int OvkB_JpegCompress::Finish()
{
    return OvkB_JpegFinishCompress(m_state);
}

int OvkB_JpegCompress::Close()
{
    using namespace ovkb_jpeg_glue;
    (void)OvkB_JpegDestroyCompress(m_state);
    free(m_row);
    m_row = nullptr;
    return CloseStream(m_stream, &m_streamOpen);
}

// ---------------------------------------------------------------------------
// Transcoder

namespace {
namespace ovkb_jpeg_glue {

// Both libjpeg objects share one error manager, so an error in either
// lands in the one jump target, which destroys both.
struct TranscodeState {
    jpeg_decompress_struct input;
    jpeg_compress_struct output;
    OvkB_JpegErrorManager errors;
    OvkB_JpegStreamLink inputLink;
    OvkB_JpegStreamLink outputLink;
    bool inputMade;
    bool outputMade;
};

// Destroys whichever of the two objects exist and returns -1 for the error branches.
int DestroyTranscode(TranscodeState* s)
{
    if (s->outputMade)
        jpeg_destroy_compress(&s->output);
    if (s->inputMade)
        jpeg_destroy_decompress(&s->input);
    s->outputMade = s->inputMade = false;
    return -1;
}

// The libjpeg calls of CopyWithApp0; -1 after an error (both objects gone).
int Transcode(TranscodeState* s, const unsigned char* app0, int length)
{
    s->input.err = OvkB_JpegInitErrors(&s->errors, false);
    s->output.err = &s->errors.pub;
    if (!OVKB_JPEG_TRY(&s->errors))
        return DestroyTranscode(s);
    jpeg_CreateDecompress(&s->input, kJpegVersion, sizeof(jpeg_decompress_struct));
    s->inputMade = true;
    jpeg_CreateCompress(&s->output, kJpegVersion, sizeof(jpeg_compress_struct));
    s->outputMade = true;
    s->input.mem->max_memory_to_use = s->output.mem->max_memory_to_use;
    OvkB_JpegInstallSource(&s->input, &s->inputLink);
    jpeg_read_header(&s->input, TRUE);
    // Reads the quantized coefficients without an inverse transform, so the picture is copied
    // without loss. The arrays belong to the input object.
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&s->input);
    jpeg_copy_critical_parameters(&s->input, &s->output);
    // Set after the parameters are copied, because that copy resets the compressor to its
    // defaults.
    s->output.write_JFIF_header = TRUE;
    s->output.JFIF_major_version = 1;
    s->output.JFIF_minor_version = 2;
    OvkB_JpegInstallDestination(&s->output, &s->outputLink);
    jpeg_write_coefficients(&s->output, coefficients);
    // The marker has to go in here: jpeg_write_coefficients has written the file header but leaves
    // the picture data to jpeg_finish_compress, so the extra APP0 follows the JFIF one. A length
    // above 65533 makes libjpeg raise an error.
    if (app0 && length > 0)
        jpeg_write_marker(&s->output, JPEG_APP0, app0, static_cast<unsigned int>(length));
    // The output is finished before the input because the coefficients are read from the input's
    // arrays during this call.
    jpeg_finish_compress(&s->output);
    jpeg_destroy_compress(&s->output);
    // Cleared at once, so that an error while the input is being finished does not destroy the
    // output a second time.
    s->outputMade = false;
    jpeg_finish_decompress(&s->input);
    jpeg_destroy_decompress(&s->input);
    s->inputMade = false;
    return 0;
}

}  // namespace ovkb_jpeg_glue
}  // namespace

// Copies the picture from the input stream to the output stream with an optional APP0 block added.
// A stream that fails to open returns its own code, and streams opened before that are closed
// again.
int OvkB_JpegTranscoder::CopyWithApp0()
{
    using namespace ovkb_jpeg_glue;
    if (!m_input || !m_output || m_app0Length < 0)
        return -1;
    int r = m_input->OpenRead();
    if (r != 0)
        return r;
    r = m_output->OpenRead();
    if (r != 0) {
        (void)m_input->Close();
        return r;
    }
    TranscodeState* s = static_cast<TranscodeState*>(calloc(1, sizeof(TranscodeState)));
    if (!s) {
        (void)m_output->Close();
        (void)m_input->Close();
        return -1;
    }
    OvkB_JpegLinkStream(&s->inputLink, m_input);
    OvkB_JpegLinkStream(&s->outputLink, m_output);
    r = Transcode(s, m_app0, m_app0Length);
    free(s);
    const int closedOutput = m_output->Close();
    const int closedInput = m_input->Close();
    if (r != 0)
        return r;
    // A transcoding error takes precedence, then the output's close result, then the input's; both
    // streams have been closed by this point in any case.
    return closedOutput != 0 ? closedOutput : closedInput;
}
