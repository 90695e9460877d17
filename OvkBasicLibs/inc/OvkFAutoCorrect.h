#ifndef OVKFAUTOCORRECT_H
#define OVKFAUTOCORRECT_H
// The filter runner: runs filters over image buffers, feeding them rows
// through pull callbacks and writing their rows back, and applies parameter
// objects and operation packages. The library keeps one shared runner for
// packages; a runner serves one run at a time.
//
// This runner takes filters that accept the buffer's own row format, over
// whole pixels; masks, growing by margins and the format fallbacks answer
// 35534 (not supported).
#include <stdint.h>

#include "OvkFBase.h"

class OvkFBaseParamClass;
class OvkFGamma12to8;
class OvkFGamma8to12;
class OvkFPackage;
class OvkZTccb;
class OvkZTccbSequential;

// Progress of a run: a finished band and the whole processed rectangle; a
// nonzero answer stops the run and becomes its result.
typedef OvkZResult (*OvkFProgressFunc)(void* context, const OvkZRect* band, const OvkZRect* whole);

class OvkFAutoCorrect {
public:
    // Uses the two tables (not owned).
    OvkFAutoCorrect(const OvkFGamma8to12* toLinear, const OvkFGamma12to8* toEncoded)
        : m_toLinear(toLinear), m_toEncoded(toEncoded)
    { }
    OvkFAutoCorrect(const OvkFAutoCorrect&) = delete;
    OvkFAutoCorrect& operator=(const OvkFAutoCorrect&) = delete;

    // Runs filter with block (null: its defaults) over rect of buffer (null:
    // the picture rectangle), changing the buffer in place. channels 1 colour
    // only, 2 alpha only, other all four. 0 or an error; End and Abort run
    // after every Setup.
    OvkZResult RunFilter(OvkZTccb* buffer, OvkFBase* filter, void* block, const OvkZRect* rect, void* progressContext,
                         OvkFProgressFunc progress, int32_t channels, OvkZTccb* selectMask, bool growByMargins,
                         OvkZTccb* blendMask);

    // One parameter object with the shared runner: 0 at once when it is
    // disabled; -1 when it makes no filter or no block; else its run's code.
    static OvkZResult ApplyParam(OvkZTccb* buffer, OvkFBaseParamClass* parameters, const OvkZRect* rect,
                                 void* progressContext, OvkFProgressFunc progress, int32_t channels,
                                 OvkZTccb* selectMask, bool growByMargins);
    // Every operation of the package in list order, up to the first nonzero
    // result, which is answered; 0 for an empty package.
    static OvkZResult ApplyPackage(OvkZTccb* buffer, OvkFPackage* package, const OvkZRect* rect, void* progressContext,
                                   OvkFProgressFunc progress, int32_t channels, OvkZTccb* selectMask,
                                   bool growByMargins);
    // The library's shared runner (gamma 1.8, white 255), made on first use.
    static OvkFAutoCorrect& Shared();

private:
    static OvkZResult PullCopy(void* context, void* row);

    const OvkFGamma8to12* m_toLinear;           // not owned
    const OvkFGamma12to8* m_toEncoded;          // not owned
    OvkZTccbSequential* m_rowSource = nullptr;  // during a run
};

#endif
