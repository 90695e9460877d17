#ifndef CORVANE_DEVELOPTESTSUPPORT_H
#define CORVANE_DEVELOPTESTSUPPORT_H
// Helpers of the development pipeline's tests: a raw row source, mosaics of
// a colour, and a stage table of probe stages that pass rows through in each
// stage's formats and log which stages exist, what they were given and the
// order rows flow through them.
#include <string.h>

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "OvkFDevelop.h"
#include "OvkFDevelopDemosaic.h"

namespace develop_test {

// Rows of 48-bit pixels handed out one per pull; failAt (when >= 0) makes
// that pull answer failCode instead.
struct RowSource {
    std::vector<std::vector<uint16_t>> rows;
    size_t next = 0;
    int failAt = -1;
    OvkZResult failCode = -1234;
    int pulls = 0;

    static OvkZResult Pull(void* context, void* row)
    {
        RowSource* s = static_cast<RowSource*>(context);
        const int index = s->pulls++;
        if (index == s->failAt)
            return s->failCode;
        if (s->next >= s->rows.size())
            return -4321;  // more rows than the picture has
        if (row != nullptr)
            memcpy(row, s->rows[s->next].data(), s->rows[s->next].size() * sizeof(uint16_t));
        ++s->next;
        return kOvkOk;
    }
};

// The CFA mosaic (48-bit rows, the raw value in all three channels) of a
// picture whose every pixel is (blue, green, red).
inline RowSource Mosaic(int width, int height, uint16_t blue, uint16_t green, uint16_t red)
{
    RowSource s;
    for (int y = 0; y < height; ++y) {
        std::vector<uint16_t> row(size_t(width) * 3);
        for (int x = 0; x < width; ++x) {
            const int code = OvkFDevelopCfa::Code(y, x);
            const uint16_t v = code == 0 ? blue : code == 3 ? red : green;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
        s.rows.push_back(row);
    }
    return s;
}

inline OvkFImageDescription Description(int bits, int width, int height)
{
    OvkFImageDescription d;
    d.Init();
    d.bitsPerPixel = bits;
    d.width = d.imageWidth = width;
    d.height = d.imageHeight = height;
    return d;
}

// Bits per pixel a stage of kind reads and writes.
inline void StageFormats(OvkFDevelopStage kind, int* in, int* out)
{
    switch (kind) {
    case OvkFDevelopStage::RDDirection:
    case OvkFDevelopStage::SP0Direction:
    case OvkFDevelopStage::NN:
        *in = 48, *out = 112;
        return;
    case OvkFDevelopStage::RD:
    case OvkFDevelopStage::SP0:
    case OvkFDevelopStage::BL:
    case OvkFDevelopStage::Refine:
    case OvkFDevelopStage::NR:
        *in = *out = 112;
        return;
    case OvkFDevelopStage::OLNoiseCut:
    case OvkFDevelopStage::NoiseCut:
    case OvkFDevelopStage::CC:
    case OvkFDevelopStage::Sharp:
    case OvkFDevelopStage::SmartSharp:
        *in = *out = 64;
        return;
    case OvkFDevelopStage::DGC:
        *in = 64, *out = 80;
        return;
    case OvkFDevelopStage::AVGC:
        *in = 80, *out = 64;
        return;
    default:
        *in = *out = 48;
        return;
    }
}

// What a probe stage was given by the table.
struct ProbeSetup {
    OvkFDevelopStage kind;
    OvkFImageDescription description;
    OvkFDevelopParamBlock* block;
    OvkFDevelopDefectParamBlock* calibration;
    bool shotInfo;
};

struct ProbeLog {
    std::vector<OvkFDevelopStage> created;  // in creation order
    std::vector<ProbeSetup> setups;
    std::vector<OvkFDevelopStage> flow;  // each row after its pull returned: data-flow order
    int deleted = 0;
    int scans = 0;

    bool Has(OvkFDevelopStage kind) const
    {
        for (OvkFDevelopStage k : created)
            if (k == kind)
                return true;
        return false;
    }
    int Count(OvkFDevelopStage kind) const
    {
        int n = 0;
        for (OvkFDevelopStage k : created)
            n += k == kind ? 1 : 0;
        return n;
    }
    const ProbeSetup* SetupOf(OvkFDevelopStage kind) const
    {
        for (const ProbeSetup& s : setups)
            if (s.kind == kind)
                return &s;
        return nullptr;
    }
};

// A stage that passes its rows through in its kind's formats (48 to 112 as
// the raw value's channels with neutral analysis bytes; a fifth sample of 0
// on the way to 80 bits) and adds `offset` to channel 0 of every pixel.
class ProbeStage : public OvkFBase {
public:
    ProbeStage(OvkFDevelopStage kind, ProbeLog* log) : m_kind(kind), m_log(log) { StageFormats(kind, &m_in, &m_out); }
    ~ProbeStage() override { ++m_log->deleted; }

    OvkZResult GetParamInfo(int32_t* info) override
    {
        if (info != nullptr)
            info[0] = info[1] = 0;
        return kOvkOk;
    }
    OvkZResult PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void* block, int32_t) override
    {
        if (m_kind != OvkFDevelopStage::Rescale)
            return kOvkFErrNotSupported;
        OvkFDevelopRSParams* p = static_cast<OvkFDevelopRSParams*>(block);
        p->redScale = 1.5;
        p->blueScale = 0.75;
        return kOvkOk;
    }
    OvkZResult GetDefaultParameter(void*) override { return kOvkOk; }
    OvkZResult Setup(const OvkFImageDescription* d, OvkFImageDescription*, OvkFPullFunc pull, void*) override
    {
        if (d->bitsPerPixel != m_in)
            return kOvkFErrBitsPerPixel;
        m_width = d->width;
        m_pull = pull;
        m_buffer.assign(size_t(m_width) * size_t(m_in / 8), 0);
        return kOvkOk;
    }
    OvkZResult ProcessRow(void* context, void* row) override
    {
        const OvkZResult r = m_pull(context, m_buffer.data());
        if (r != kOvkOk)
            return r;
        m_log->flow.push_back(m_kind);
        Convert(static_cast<uint8_t*>(row));
        return kOvkOk;
    }
    OvkZResult End() override { return kOvkOk; }
    OvkZResult Abort() override { return kOvkOk; }
    OvkZResult CheckBitsPerPixel(int32_t bits) override { return bits == m_in ? kOvkOk : kOvkFErrBitsPerPixel; }

    uint16_t offset = 0;

private:
    void Convert(uint8_t* row)
    {
        if (row == nullptr)
            return;
        for (int x = 0; x < m_width; ++x) {
            const uint8_t* in = m_buffer.data() + size_t(x) * (m_in / 8);
            uint8_t* out = row + size_t(x) * (m_out / 8);
            uint16_t s[5] = {};
            memcpy(s, in, size_t(m_in >= 64 ? (m_in == 80 ? 10 : 8) : 6));
            s[0] = uint16_t(s[0] + offset);
            if (m_out == 112) {
                OvkFDevelopPixel p;
                if (m_in == 112) {
                    memcpy(&p, in, sizeof p);
                } else {
                    memset(&p, 0, sizeof p);
                    p.direction = p.diagonal = 128;
                    p.channel1 = s[1];
                    p.channel2 = s[2];
                }
                p.channel0 = s[0];
                memcpy(out, &p, sizeof p);
            } else {
                memcpy(out, s, size_t(m_out / 8));
            }
        }
    }

    OvkFDevelopStage m_kind;
    ProbeLog* m_log;
    int m_in = 48, m_out = 48;
    int m_width = 0;
    OvkFPullFunc m_pull = nullptr;
    std::vector<uint8_t> m_buffer;
};

// A stage table of probes. Kinds in `missing` are not in the build; a kind
// equal to failKind fails its set-up with failCode.
class ProbeStages : public OvkFDevelopStages {
public:
    explicit ProbeStages(ProbeLog* log) : m_log(log) { }

    OvkZResult Create(OvkFDevelopStage kind, OvkFBase** stage) const override
    {
        if (missing.count(kind) != 0)
            return kOvkFErrNotSupported;
        m_log->created.push_back(kind);
        *stage = new ProbeStage(kind, m_log);
        return kOvkOk;
    }
    OvkZResult SetUp(OvkFBase* stage, const OvkFDevelopStageRequest& r) const override
    {
        m_log->setups.push_back({r.kind, *r.description, r.block, r.calibration, r.shotInfo != nullptr});
        if (r.kind == failKind)
            return failCode;
        return stage->Setup(r.description, nullptr, r.pull, nullptr);
    }
    OvkZResult Scan(OvkFBase*, const OvkFImageDescription*, OvkFPullFunc pull, void* context,
                    OvkFDevelopDefectParamBlock*, int32_t mode, const OvkFDevelopShotInfo*) const override
    {
        ++m_log->scans;
        uint16_t row[64 * 3];
        return mode == 1 ? pull(context, row) : kOvkOk;
    }

    std::set<OvkFDevelopStage> missing;
    OvkFDevelopStage failKind = OvkFDevelopStage::Count;
    OvkZResult failCode = -777;

private:
    ProbeLog* m_log;
};

// A block that builds the fewest stages: no pre-sharpening, nearest
// neighbour, no NR, identity level tables up to 4087 (point scale 4087),
// gamma 1 everywhere.
inline void PlainBlock(OvkFDevelopParamBlock* b)
{
    OvkFDevelop::SetDefaultParamBlock(b);
    b->preSharpStrength = 0;
    b->demosaicMethod = 3;
    b->nrLevel = 0;
    b->pointScaleB = b->pointScaleG = b->pointScaleR = 4087;
    b->gammaB = b->gammaG = b->gammaR = 1.0;
}

// Rows of develop pixels handed out one per pull.
struct PixelRows {
    std::vector<std::vector<OvkFDevelopPixel>> rows;
    size_t next = 0;

    static OvkZResult Pull(void* context, void* row)
    {
        PixelRows* s = static_cast<PixelRows*>(context);
        if (s->next >= s->rows.size())
            return -4321;
        if (row != nullptr)
            memcpy(row, s->rows[s->next].data(), s->rows[s->next].size() * sizeof(OvkFDevelopPixel));
        ++s->next;
        return kOvkOk;
    }
};

// A mosaic from explicit samples (rows of columns), each sample in all
// three channels of its 48-bit pixel.
inline RowSource Samples(const std::vector<std::vector<int>>& samples)
{
    RowSource s;
    for (const std::vector<int>& line : samples) {
        std::vector<uint16_t> row(line.size() * 3);
        for (size_t x = 0; x < line.size(); ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint16_t(line[x]);
        s.rows.push_back(row);
    }
    return s;
}

// The 3 x 3 samples around a pixel: centre, up, down, left, right, UL, UR,
// DL, DR.
struct Around {
    int a, up, down, left, right, ul, ur, dl, dr;
};

// A 7 x 5 mosaic of `fill` with the neighbourhood around row 2, column x
// (2 a red position, 3 a green one on a red row).
inline std::vector<std::vector<int>> Place(const Around& n, int x, int fill)
{
    std::vector<std::vector<int>> s(5, std::vector<int>(7, fill));
    s[2][size_t(x)] = n.a;
    s[1][size_t(x)] = n.up;
    s[3][size_t(x)] = n.down;
    s[2][size_t(x - 1)] = n.left;
    s[2][size_t(x + 1)] = n.right;
    s[1][size_t(x - 1)] = n.ul;
    s[1][size_t(x + 1)] = n.ur;
    s[3][size_t(x - 1)] = n.dl;
    s[3][size_t(x + 1)] = n.dr;
    return s;
}

// One stage of a demosaic chain with its record (null for the defaults).
struct ChainStage {
    OvkFBase* stage;
    void* record;
};

// Pull of a stage that reads the rows of the stage before it.
struct ChainLink {
    OvkFBase* stage;  // not owned
    OvkFPullFunc pull;
    void* context;
    static OvkZResult Pull(void* context, void* row)
    {
        ChainLink* link = static_cast<ChainLink*>(context);
        return link->stage->ProcessRow(link->context, row);
    }
};

// Runs a mosaic through the stages (the first reads 48-bit CFA rows, the
// others develop pixels) and answers the last stage's rows, top to bottom;
// an empty result when a set-up or a row fails.
inline std::vector<std::vector<OvkFDevelopPixel>> RunChain(RowSource* source, int width, int height,
                                                           const std::vector<ChainStage>& stages)
{
    std::vector<ChainLink> links(stages.size());
    OvkFPullFunc pull = RowSource::Pull;
    void* context = source;
    for (size_t k = 0; k < stages.size(); ++k) {
        const OvkFImageDescription d = Description(k == 0 ? 48 : 112, width, height);
        if (stages[k].stage->Setup(&d, nullptr, pull, stages[k].record) != kOvkOk)
            return {};
        links[k] = {stages[k].stage, pull, context};
        pull = ChainLink::Pull;
        context = &links[k];
    }
    // The last stage is driven directly: its pull is the link before it.
    ChainLink& last = links.back();
    std::vector<std::vector<OvkFDevelopPixel>> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<OvkFDevelopPixel> row(static_cast<size_t>(width));
        if (last.stage->ProcessRow(last.context, row.data()) != kOvkOk)
            return {};
        rows.push_back(row);
    }
    for (const ChainStage& s : stages)
        (void)s.stage->End();
    return rows;
}

}  // namespace develop_test

#endif
