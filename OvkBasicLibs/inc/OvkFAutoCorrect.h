#ifndef OVKFAUTOCORRECT_H
#define OVKFAUTOCORRECT_H
// The filter runner: runs filters over image buffers, converting between the
// buffer's pixels and a row format the filter takes, feeding it rows through
// pull callbacks and writing its rows back through two optional masks; runs
// a filter's analysis pass; applies parameter objects and operation
// packages. The library keeps one shared runner, whose tables serve the
// packages. A runner serves one run at a time; runners on several threads
// share only the static row buffer, whose in-use flag a one-byte lock guards.
//
// Row formats against buffer pixels (c colour channel 0 .. 2, a alpha):
//   32 -> 64  c' = toLinear[c][c], a' = a x 16 + 7
//   32 -> 48  c' = toLinear[c][c], alpha dropped
//   32 -> 24  the colour bytes, alpha dropped
//   64 -> 32  c' = toEncoded[c][c] (255 from 4088 on), a' = a / 16 (at most 255)
//   48 -> 32  as 64 -> 32, the alpha byte not written
//   24 -> 32  the colour bytes, the alpha byte not written
//
// Masks are 4-byte buffers over the same coordinates. Select mask: a byte 0
// keeps the unfiltered byte. Blend mask: bytes 0 .. 2 weigh each channel and
// byte 3 is a strength s; channel = ((255 - w) x old + w x new) / 255 with
// w = weight x s / 255, alpha by s alone. Masks serve buffers of 4-byte
// pixels; with any other buffer a mask is refused (35534).
#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "OvkFBase.h"
#include "OvkFGamma.h"
#include "OvkZObject.h"

class OvkFBaseParamClass;
class OvkFPackage;
class OvkZTccb;
class OvkZTccbSequential;

// Progress of a run: a finished band and the whole processed rectangle; a
// nonzero answer stops the run and becomes its result.
typedef OvkZResult (*OvkFProgressFunc)(void* context, const OvkZRect* band, const OvkZRect* whole);

class OvkFAutoCorrect {
public:
    // Bytes of the static row buffer that rows of up to this size share.
    enum { kStaticRowBytes = 4096 };
    // Rounds of growing by margins before a filter whose margins never
    // settle is refused.
    enum { kMaxGrowRounds = 16 };

    // Uses the two tables (not owned).
    OvkFAutoCorrect(const OvkFGamma8to12* toLinear, const OvkFGamma12to8* toEncoded)
        : m_toLinear(toLinear), m_toEncoded(toEncoded)
    { }
    // Builds and owns both tables, each set with its three gammas and white
    // levels and without the slope limit.
    OvkFAutoCorrect(double linearGamma0, double linearGamma1, double linearGamma2, int linearWhite0, int linearWhite1,
                    int linearWhite2, double encodedGamma0, double encodedGamma1, double encodedGamma2,
                    int encodedWhite0, int encodedWhite1, int encodedWhite2);
    ~OvkFAutoCorrect();
    OvkFAutoCorrect(const OvkFAutoCorrect&) = delete;
    OvkFAutoCorrect& operator=(const OvkFAutoCorrect&) = delete;

    // Runs filter with block (null: its defaults) over rect of buffer (null:
    // the image rectangle), changing the buffer in place. channels 1 colour
    // only, 2 alpha only, other all four. growByMargins (with a rect): the
    // filter also reads what its margins reach around rect (inside the image
    // and rect), and only rect changes. Point filters that take the buffer's
    // own format run in place on its tiles; others read rows from a
    // tile-sharing duplicate. Answers 0 or: the GetParamInfo code (nothing
    // else runs); 35535 or -1 when no row format is taken (32-bit buffer,
    // channels 1 or other); 35534 for a mask with a buffer or mask whose
    // pixels are not 4 bytes; -1 for margins that do not settle within
    // kMaxGrowRounds; the code of Setup, ProcessRow, ProcessRowInPlace; 34535
    // for a reader or writer that cannot be made; -10409 for a row that
    // cannot be read; 55535 when the buffer cannot be duplicated; -10003
    // when scratch memory runs out; -10403 for a tile or mask tile that
    // cannot be locked; the progress callback's answer. After any of these
    // past GetParamInfo, End and Abort still run; rows or tile rows written
    // before the failure stay written.
    OvkZResult RunFilter(OvkZTccb* buffer, OvkFBase* filter, void* block, const OvkZRect* rect, void* progressContext,
                         OvkFProgressFunc progress, int32_t channels, OvkZTccb* selectMask, bool growByMargins,
                         OvkZTccb* blendMask);
    // Runs the filter's analysis pass over rect (null: the image rectangle),
    // leaving the findings in block; then Abort. 0, the GetParamInfo or
    // PreScan code, 34535 without a reader, 35535 for a buffer of neither 4-
    // nor 8-byte pixels that the filter refuses.
    OvkZResult PreScanFilter(OvkZTccb* buffer, OvkFBase* filter, void* block, const OvkZRect* rect);

    // Corrects colour balance, brightness and contrast (the colour correction
    // filter) and then saturation and value by hue (the hue-selective
    // filter) over rect (null: the image rectangle) of a 32-bit buffer in
    // place, tile by tile, with the same masks as RunFilter; the buffer's
    // image rectangle is not enlarged. A filter takes part when its block is
    // given or its compute flag is set (the hue-selective filter then with
    // its defaults). computeCmy: the colour correction's analysis over rect
    // (through this runner's gamma tables, with cmyAnalysis's 356 bytes of
    // settings when given) makes the block that is applied, copied into
    // cmyBlock when given; its log goes into reportText, at most reportSize
    // bytes with the terminating zero and never half a double-byte character.
    // An empty rect sets the neutral blocks that are asked for and changes
    // nothing. A block that changes nothing skips its filter; when neither
    // changes anything the whole rect is reported once. Answers 0 or: -1
    // without a buffer; 35535 for a buffer whose pixels are not 4 bytes;
    // 35534 for a mask that does not match it; the code of a filter's
    // GetParamInfo, PreScan or Setup; 34535 without an analysis reader;
    // -10003 without memory for the filters or the tile scratch; -10403 for
    // a tile that cannot be locked; the progress callback's answer. Tiles
    // already corrected stay corrected; the computed block and log are
    // handed back as soon as the analysis has run.
    OvkZResult AutoCorrect(OvkZTccb* buffer, void* cmyBlock, bool computeCmy, void* pgeBlock, bool computePge,
                           const OvkZRect* rect, void* progressContext, OvkFProgressFunc progress, char* reportText,
                           size_t reportSize, OvkZTccb* selectMask, const void* cmyAnalysis, OvkZTccb* blendMask);

    // One parameter object over the shared runner's tables, with no blend
    // mask: 0 at once when it is disabled; -1 when it makes no filter or no
    // block; else the code of EnsureParam or RunFilter. Any thread.
    static OvkZResult ApplyParam(OvkZTccb* buffer, OvkFBaseParamClass* parameters, const OvkZRect* rect,
                                 void* progressContext, OvkFProgressFunc progress, int32_t channels,
                                 OvkZTccb* selectMask, bool growByMargins);
    // Every operation of the package in list order, up to the first nonzero
    // result, which is answered; 0 for an empty package.
    static OvkZResult ApplyPackage(OvkZTccb* buffer, OvkFPackage* package, const OvkZRect* rect, void* progressContext,
                                   OvkFProgressFunc progress, int32_t channels, OvkZTccb* selectMask,
                                   bool growByMargins);
    // The library's shared runner (gamma 1.8, white 255), made once on first
    // use (any thread).
    static OvkFAutoCorrect& Shared();

    // A run's row buffer of size bytes: the static buffer when it is free
    // and large enough (*shared true), else heap memory; null when the heap
    // has none. Zeroed. GiveRowBuffer hands either kind back.
    static uint8_t* TakeRowBuffer(size_t size, bool* shared);
    static void GiveRowBuffer(uint8_t* row);

private:
    struct Run;

    // The pull callbacks: the next row of m_rowSource as the filter takes it,
    // copied or converted from the buffer's pixels (Conversion).
    enum Conversion { kCopy, k32to64, k32to48, k32to24, k64to32 };
    template <Conversion kind> static OvkZResult Pull(void* context, void* row);

    // The two ways of a set-up run.
    OvkZResult ProcessRows(Run& run);
    OvkZResult ProcessTilesInPlace(Run& run);
    // The walk over the tiles of run.rect in place: each tile locked for
    // writing once, its covered pixels (whole tiles in one call) handed to
    // rowOp(pixels, select, blend, count) with the matching mask pixels;
    // each tile row re-shared and reported as a band. extendRect: the
    // buffer's image rectangle grows over the bands.
    template <class RowOp> OvkZResult WalkTiles(const Run& run, bool extendRect, RowOp rowOp);
    // count pixels in place through the current filter with their matching
    // select and blend mask pixels (either null) and the run's kept channel
    // bytes. The filter's code; after a failure nothing is restored.
    OvkZResult ProcessMaskedRow(uint8_t* pixels, const uint8_t* select, const uint8_t* blend, int32_t count);

    const OvkFGamma8to12* m_toLinear;   // not owned unless m_ownedLinear holds it
    const OvkFGamma12to8* m_toEncoded;  // not owned unless m_ownedEncoded holds it
    std::unique_ptr<OvkFGamma8to12> m_ownedLinear;
    std::unique_ptr<OvkFGamma12to8> m_ownedEncoded;
    OvkZTccbSequential* m_rowSource = nullptr;  // during a run
    int32_t m_rowPixels = 0;                    // during a run
    OvkFBase* m_currentFilter = nullptr;        // during an in-place run; not owned
    int32_t m_pixelSize = 0;                    // during an in-place run
    uint8_t m_keep[8] = {};                     // bytes of a pixel the run keeps (channels)
    bool m_keepAny = false;
    OvkZTypedBuffer<uint8_t> m_work;  // an in-place run's tile scratch
};

#endif
