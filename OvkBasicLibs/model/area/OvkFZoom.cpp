// The zoom's set-up: the kernel choice, its window, tables and buffers, the
// staged chain of halvings, and the row protocol. The kernels themselves are
// in OvkFZoomEnlarge.cpp (copy, nearest, enlarging) and OvkFZoomReduce.cpp.
#include "OvkFZoom.h"

#include <limits.h>
#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "OvkFAreaLocal.h"

using ovk_zoom::Span;

namespace {
namespace ovkf_zoom {

const double kBoxLimit8 = 8388608.0;  // 2^23: int32 box sums of 8-bit samples
const double kBoxLimit16 = 32768.0;   // 2^15: alpha and 16-bit box sums

}  // namespace ovkf_zoom
}  // namespace

OvkFZoom::OvkFZoom() { }

OvkFZoom::~OvkFZoom()
{
    Reset();
    FreeStages();
}

void OvkFZoom::FreeStages()
{
    delete m_stage;
    delete m_firstRequest;
    delete m_secondRequest;
    delete m_stageSource;
    m_stage = nullptr;
    m_firstRequest = nullptr;
    m_secondRequest = nullptr;
    m_stageSource = nullptr;
}

void OvkFZoom::Reset()
{
    m_work.Free();
    m_lowerWeights.Free();
    m_upperWeights.Free();
    m_accumulator.Free();
    m_columnWeights.Free();
    m_columnBounds.Free();
    m_accumulatorExact.Free();
    m_columnWeightsExact.Free();
    m_columnSums.Free();
    m_rowSums.Free();
    m_spans.Free();
    m_cachedRowsLeft = 0;
    m_nextCachedRow = nullptr;
    m_linearOnly = 0;
    m_routine = nullptr;
    m_vector = false;
    m_rowSumsFunc = nullptr;
    m_rowPixelsFunc = nullptr;
    m_rowSumsContext = nullptr;
    m_spanPixels.Free();
}

// ---------------------------------------------------------------- set-up

OvkZResult OvkFZoom::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                           void* block)
{
    // A failed set-up leaves no kernel behind to run on the new measures.
    Reset();
    m_kernel = kOvkZoomNone;
    OvkZResult r = OvkFAreaBase::Setup(description, out, pull, block);
    if (r != kOvkOk)
        return r;
    const OvkFAreaParamBlock* request = static_cast<const OvkFAreaParamBlock*>(block);
    m_mode = request->mode & 0xFE;
    switch (m_mode) {
    case 2:
    case 32:
        m_alpha = m_samplesPerPixel == 4;
        break;
    case 8:
    case 64:
    case 16:
        m_linearOnly = 1;
        m_alpha = 0;
        break;
    case 10:
        m_linearOnly = 1;
        m_alpha = m_samplesPerPixel == 4;
        break;
    default:
        m_alpha = 0;
        break;
    }
    m_yOrigin = request->yOrigin;
    m_yPos = m_yStart = m_yOrigin;
    m_xOrigin = request->xOrigin;
    m_xOrigin1024 = static_cast<int64_t>(m_xOrigin * 1024.0);
    m_xOrigin20 = static_cast<int64_t>(m_xOrigin * 1048576.0);
    m_xOrigin16 = static_cast<int64_t>(m_xOrigin * 65536.0);
    if (!(fabs(m_xOrigin) < 1.0e9) || !(fabs(m_yOrigin) < 1.0e9))
        return kOvkFErrGeneral;  // positions would leave the fixed-point range

    ChooseKernel();
    const bool enlarging = m_kernel == kOvkZoomEnlargeDeep || m_kernel == kOvkZoomEnlargeAlpha ||
                           m_kernel == kOvkZoomEnlargeLinear || m_kernel == kOvkZoomEnlargeAdaptive;
    // The enlarging kernels step through a pair of rows in 1/1,024 rows; a
    // finer step has no batch size (it would divide by zero): refused.
    if (enlarging && m_yStep1024 < 1) {
        m_kernel = kOvkZoomNone;
        return kOvkErrBadArgument;
    }
    if (!BuildTables() || !AllocateRing(m_windowLines, m_ahead) || !AllocateKernelBuffers()) {
        Reset();
        m_kernel = kOvkZoomNone;
        return kOvkFErrGeneral;
    }
    static const Kernel kRoutines[20] = {
        &OvkFZoom::RowCopy,
        &OvkFZoom::RowEnlargeDeep,
        nullptr,
        &OvkFZoom::RowEnlargeAlpha,
        nullptr,
        &OvkFZoom::RowNearest,
        nullptr,
        &OvkFZoom::RowAreaAverage,
        &OvkFZoom::RowBoxAverage,
        &OvkFZoom::RowAreaAverageAlpha,
        &OvkFZoom::RowBoxAverageAlpha,
        &OvkFZoom::RowAreaAverage,  // 11: three channels
        &OvkFZoom::RowBoxAverage,   // 12: three channels
        &OvkFZoom::RowAreaAverageExact,
        &OvkFZoom::RowAreaAverageExact,  // 14: 16-bit source
        &OvkFZoom::RowAreaAverage,       // 15: 16-bit source, three channels
        &OvkFZoom::RowBoxAverage,        // 16: 16-bit source, three channels
        &OvkFZoom::RowEnlargeLinear,
        &OvkFZoom::RowEnlargeAdaptive,
        &OvkFZoom::RowHalve,
    };
    m_routine = kRoutines[m_kernel];
    // Vector forms: the packed average of the halving (its own values, see
    // RowHalve) needs MMX and SSE; the reducing kernels' row passes give the
    // portable values and run on processors with MMX (every x64 processor
    // has SSE2). The linear enlarging kernel runs in its portable form.
    switch (m_kernel) {
    case kOvkZoomHalve:
        m_vector = m_hasMmx && m_hasSse && m_outputNarrow;
        break;
    case kOvkZoomAreaAverage:
    case kOvkZoomAreaAverage3:
    case kOvkZoomBoxAverage:
    case kOvkZoomBoxAverage3:
        m_vector = m_hasMmx;
        break;
    default:
        m_vector = false;
        break;
    }
    return kOvkOk;
}

void OvkFZoom::ChooseKernel()
{
    using namespace ovkf_zoom;
    const double rx = m_xStep, ry = m_yStep;
    const int channels = m_samplesPerPixel;
    if (rx == 1.0 && ry == 1.0) {
        m_kernel = kOvkZoomCopy;
        m_windowLines = 1;
        m_ahead = 0;
        return;
    }
    if (m_mode == kOvkZoomModeNearest) {
        m_kernel = kOvkZoomNearest;
        m_windowLines = 1;
        m_ahead = 0;
        return;
    }
    if (rx < 1.0 || ry < 1.0) {
        m_windowLines = 6;
        m_ahead = 4;
        if (m_alpha)
            m_kernel = kOvkZoomEnlargeAlpha;
        else if (m_sourceNarrow && m_outputNarrow)
            m_kernel = m_linearOnly ? kOvkZoomEnlargeLinear : kOvkZoomEnlargeAdaptive;
        else
            m_kernel = kOvkZoomEnlargeDeep;
        return;
    }
    m_windowLines = static_cast<int32_t>(ceil(ry)) + 1;
    m_ahead = m_windowLines;
    const double P = ceil(rx) * ceil(ry);
    const bool small = rx <= 5.0 && ry <= 5.0;
    if (m_sourceNarrow) {
        if (P >= kBoxLimit8)
            m_kernel = kOvkZoomAreaAverageExact;
        else if (m_alpha)
            m_kernel = small             ? kOvkZoomAreaAverageAlpha
                       : P < kBoxLimit16 ? kOvkZoomBoxAverageAlpha
                                         : kOvkZoomBoxAverage;
        else if (rx == 2.0 && ry == 2.0 && (channels == 3 || channels == 4))
            m_kernel = kOvkZoomHalve;
        else if (channels == 3)
            m_kernel = small && m_mode != kOvkZoomModeBox ? kOvkZoomAreaAverage3 : kOvkZoomBoxAverage3;
        else
            // A grey picture halved exactly takes the area average: the same
            // values as the halving's truncating form at that ratio.
            m_kernel = small && m_mode != kOvkZoomModeBox ? kOvkZoomAreaAverage : kOvkZoomBoxAverage;
    } else if (channels == 3) {
        m_kernel = small             ? kOvkZoomAreaAverage16x3
                   : P < kBoxLimit16 ? kOvkZoomBoxAverage16x3
                                     : kOvkZoomAreaAverageExact16;
    } else {
        m_kernel = kOvkZoomAreaAverageExact16;
    }
}

// Column bounds and weights of the reducing kernels, and from them the span
// of every target column. p_0 = 0, p_(i+1) = p_i + rx by repeated addition.
bool OvkFZoom::BuildTables()
{
    const int32_t W = m_width, Wt = m_outputWidth;
    const int64_t samples = static_cast<int64_t>(W) * m_samplesPerPixel;
    if (samples + 16 > INT32_MAX)
        return false;
    if (m_kernel == kOvkZoomHalve)  // one scratch row of vertical means
        return m_columnSums.SetSize(static_cast<int32_t>(samples + 16), 1) != nullptr;
    if (m_kernel < kOvkZoomAreaAverage || m_kernel > kOvkZoomBoxAverage16x3)
        return true;
    const bool partial = m_kernel == kOvkZoomAreaAverage || m_kernel == kOvkZoomAreaAverageAlpha ||
                         m_kernel == kOvkZoomAreaAverage3 || m_kernel == kOvkZoomAreaAverageExact ||
                         m_kernel == kOvkZoomAreaAverageExact16 || m_kernel == kOvkZoomAreaAverage16x3;
    const bool exact = m_kernel == kOvkZoomAreaAverageExact || m_kernel == kOvkZoomAreaAverageExact16;
    const int32_t channels = m_samplesPerPixel;
    if (m_columnBounds.SetSize(Wt + 1, 1) == nullptr || m_columnWeights.SetSize(W + 1, 1) == nullptr ||
        m_spans.SetSize(4 * Wt, 1) == nullptr)
        return false;
    const int64_t accumulatorSize = static_cast<int64_t>(channels + 1) * Wt;
    if (accumulatorSize > INT32_MAX)
        return false;
    if (exact) {
        if (m_columnWeightsExact.SetSize(W + 1, 1) == nullptr ||
            m_accumulatorExact.SetSize(static_cast<int32_t>(accumulatorSize), 1) == nullptr)
            return false;
    } else if (m_accumulator.SetSize(static_cast<int32_t>(accumulatorSize), 1) == nullptr) {
        return false;
    }
    int32_t* bounds = m_columnBounds.GetData();
    int32_t* weights = m_columnWeights.GetData();
    double* weightsExact = m_columnWeightsExact.GetData();
    for (int32_t j = 0; j <= W; ++j) {
        weights[j] = 256;
        if (exact)
            weightsExact[j] = 1.0;
    }
    double p = 0.0;
    for (int32_t i = 0; i < Wt; ++i) {
        const double b = partial ? floor(p) : floor(p + 0.5);  // p >= 0: the truncation
        // Explicit steps may run past the source: such columns start at its end.
        const int32_t bound = b >= W ? W : static_cast<int32_t>(b);
        bounds[i] = bound;
        if (partial && bound < W) {
            const double f = p - b;
            weights[bound] = static_cast<int32_t>((1.0 - f) * 256.0 + 0.5);
            if (exact)
                weightsExact[bound] = 1.0 - f;
        }
        p += m_xStep;
    }
    bounds[Wt] = W;

    Span* spans = reinterpret_cast<Span*>(m_spans.GetData());
    for (int32_t i = 0; i < Wt; ++i) {
        Span s;
        s.first = bounds[i];
        s.end = bounds[i + 1] < s.first ? s.first : bounds[i + 1];
        s.firstWeight = partial ? weights[s.first] : 1;
        s.lastWeight = partial && s.end < W ? 256 - weights[s.end] : 0;
        if (s.lastWeight < 0)
            s.lastWeight = 0;
        if (!partial && s.end == s.first)
            ++s.end;  // a box of no column (steps past the source) takes one
        if (s.first >= W) {
            // Beyond the source: the last column at full weight.
            s.first = W - 1;
            s.firstWeight = partial ? 256 : 1;
            s.end = W;
            s.lastWeight = 0;
        }
        if (s.end > W)
            s.end = W;
        spans[i] = s;
    }
    return m_columnSums.SetSize(static_cast<int32_t>(samples + 16), 1) != nullptr &&
           m_rowSums.SetSize(static_cast<int32_t>(samples + 16), 1) != nullptr;
}

bool OvkFZoom::AllocateKernelBuffers()
{
    const int64_t bpp = m_bytesPerPixel;
    switch (m_kernel) {
    case kOvkZoomCopy: {
        const int64_t n = (static_cast<int64_t>(m_width) + 1) * bpp * 4;
        m_cacheRowLength = static_cast<int32_t>(n);
        return n <= INT32_MAX && m_work.SetSize(static_cast<int32_t>(n), 1) != nullptr;
    }
    case kOvkZoomNearest: {
        const int64_t n = static_cast<int64_t>(m_outputWidth) * bpp * 4;
        m_cacheRowLength = static_cast<int32_t>(n);
        return n <= INT32_MAX && m_work.SetSize(static_cast<int32_t>(n), 1) != nullptr;
    }
    case kOvkZoomEnlargeDeep:
    case kOvkZoomEnlargeAlpha:
    case kOvkZoomEnlargeLinear:
    case kOvkZoomEnlargeAdaptive: {
        const int64_t u = m_yStep1024;
        const int64_t length = static_cast<int64_t>(m_samplesPerPixel) * m_width;
        const int64_t rows = (1024 + u - 1) / u + 8;
        const int64_t bytes = length * rows * 4;
        const int64_t weights = 1024 / u + 3;
        m_cacheRowLength = static_cast<int32_t>(length);
        return bytes <= INT32_MAX && m_work.SetSize(static_cast<int32_t>(bytes), 1) != nullptr &&
               m_lowerWeights.SetSize(static_cast<int32_t>(weights), 1) != nullptr &&
               m_upperWeights.SetSize(static_cast<int32_t>(weights), 1) != nullptr;
    }
    default:
        return true;
    }
}

OvkZResult OvkFZoom::SetupStaged(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                 void* block)
{
    if (block == nullptr || description == nullptr)
        return kOvkFErrGeneral;
    const OvkFAreaParamBlock* request = static_cast<const OvkFAreaParamBlock*>(block);
    const int32_t W = description->width, H = description->height;
    const int32_t Wt = request->outputWidth, Ht = request->outputHeight;
    // The ratio form gives no stage sizes: one stage.
    if (Wt == -1 || Wt < 1 || Ht < 1 || W < 1 || H < 1 || !(Wt < W / 2 && Ht < H / 2))
        return Setup(description, out, pull, block);

    const int32_t g = W / Wt < H / Ht ? W / Wt : H / Ht;
    int32_t h = 1;
    while (h * 2 <= g)
        h *= 2;
    if (W / h == Wt || H / h == Ht)
        h /= 2;

    FreeStages();
    m_firstRequest = new (std::nothrow) OvkFAreaParamBlock(*request);
    m_secondRequest = new (std::nothrow) OvkFAreaParamBlock(*request);
    m_stageSource = new (std::nothrow) OvkFImageDescription(*description);
    m_stage = new (std::nothrow) OvkFZoom;
    if (m_firstRequest == nullptr || m_secondRequest == nullptr || m_stageSource == nullptr || m_stage == nullptr) {
        FreeStages();
        return kOvkFErrGeneral;
    }
    m_stage->SetProcessorFlags(m_hasMmx, m_hasSse);
    // The first stage halves in the source's own depth; only the last one
    // changes it, so every stage reads rows of the depth it was told.
    m_firstRequest->outputWidth = W / h;
    m_firstRequest->outputHeight = H / h;
    m_firstRequest->outputBitsPerPixel = -1;
    OvkZResult r = m_stage->SetupStaged(description, nullptr, pull, m_firstRequest);
    if (r != kOvkOk)
        return r;

    // The second stage reads and skips through the first one; the source's
    // own reset and skip callbacks belong to the first stage.
    m_secondRequest->context = nullptr;
    m_secondRequest->sourceObject = m_stage;
    m_secondRequest->reset = nullptr;
    m_secondRequest->skip = nullptr;
    m_stageSource->width = m_stageSource->imageWidth = W / h;
    m_stageSource->height = m_stageSource->imageHeight = H / h;
    return Setup(m_stageSource, out, nullptr, m_secondRequest);
}

// ---------------------------------------------------------------- rows

OvkZResult OvkFZoom::ProcessRow(void* context, void* row)
{
    OvkFAreaBase::ProcessRow(context, row);
    if (m_routine == nullptr || row == nullptr)
        return kOvkFErrGeneral;
    return (this->*m_routine)(static_cast<uint8_t*>(row)) ? OvkZResult(kOvkOk) : kOvkFErrGeneral;
}

OvkZResult OvkFZoom::End()
{
    Reset();
    return OvkFAreaBase::End();
}

int32_t OvkFZoom::SkipOutputRows(int32_t count)
{
    m_cachedRowsLeft = 0;
    m_nextCachedRow = nullptr;
    return OvkFAreaBase::SkipOutputRows(count);
}

bool OvkFZoom::Rewind()
{
    m_cachedRowsLeft = 0;
    m_nextCachedRow = nullptr;
    return OvkFAreaBase::Rewind();
}

bool OvkFZoom::FillWindow()
{
    const double y = floor(m_yPos);
    const int64_t n = static_cast<int64_t>(y) + m_ahead - m_rowsRead;
    if (n > 0)
        return n <= INT32_MAX && AdvanceWindow(static_cast<int32_t>(n));
    // A start above the picture: every line is the first row.
    if (m_firstFill)
        return AdvanceWindow(1);
    return true;
}

const uint8_t* OvkFZoom::Line(int32_t k) const
{
    // The newest row, source row (rows read - 1), sits at offset centre - 1
    // (the centre is the look-ahead here).
    const int64_t y = static_cast<int64_t>(floor(m_yPos));
    const int64_t offset = m_ahead - m_rowsRead + y + k + m_ringPos;
    const int32_t R = m_ringRows;
    int64_t index = offset % R;
    if (index < 0)
        index += R;
    return m_rows[index];
}
