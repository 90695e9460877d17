// The filter runner's row path: the filter reads from a duplicate of the
// buffer that shares its tiles (so it always sees unfiltered rows) and its
// rows are written into the buffer itself.
#include "OvkFAutoCorrect.h"

#include <memory>
#include <vector>

#include "OvkFBaseParamClass.h"
#include "OvkFGamma.h"
#include "OvkFPackage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

OvkZResult OvkFAutoCorrect::PullCopy(void* context, void* row)
{
    OvkFAutoCorrect* runner = static_cast<OvkFAutoCorrect*>(context);
    return runner->m_rowSource != nullptr ? runner->m_rowSource->ReadLineInto(row) : kOvkErrTccbAccessor;
}

OvkZResult OvkFAutoCorrect::RunFilter(OvkZTccb* buffer, OvkFBase* filter, void* block, const OvkZRect* rect,
                                      void* progressContext, OvkFProgressFunc progress, int32_t channels,
                                      OvkZTccb* selectMask, bool growByMargins, OvkZTccb* blendMask)
{
    if (buffer == nullptr || filter == nullptr)
        return kOvkFErrGeneral;
    OvkZResult r = filter->GetParamInfo(nullptr);
    if (r != kOvkOk)
        return r;
    const OvkZRect bounds = buffer->GetRect();
    const OvkZRect area = rect != nullptr ? *rect : bounds;
    const int32_t depth = buffer->GetPixelSize() * 8;
    if (area.Width() < 1 || area.Height() < 1)
        return kOvkOk;
    OvkFImageDescription d;
    d.Init();
    d.left = area.left;
    d.top = area.top;
    d.width = area.Width();
    d.height = area.Height();
    d.bitsPerPixel = depth;
    d.imageWidth = bounds.Width();
    d.imageHeight = bounds.Height();
    d.channelMode = channels == 1 ? 3 : channels == 2 ? 5 : 4;
    if (selectMask != nullptr || blendMask != nullptr || (growByMargins && rect != nullptr))
        r = kOvkFErrNotSupported;
    else
        r = filter->CheckBitsPerPixel(depth);
    if (r == kOvkOk)
        r = filter->Setup(&d, nullptr, PullCopy, block);
    if (r == kOvkOk) {
        OvkZTccb* input = buffer->GetSection() != nullptr ? buffer->GetSection()->DuplicateTccb(buffer) : nullptr;
        if (input == nullptr) {
            r = kOvkErrFailed;  // 55535: the buffer cannot be duplicated
        } else {
            const int32_t writeMode = channels == 1   ? kOvkChannelColour
                                      : channels == 2 ? kOvkChannelAlpha
                                                      : kOvkChannelAll;
            m_rowSource = input->CreateSequential(area, false, 0, false, kOvkChannelAll, nullptr, nullptr);
            OvkZTccbSequential* writer = buffer->CreateSequential(area, true, 1, false, writeMode, nullptr, nullptr);
            std::vector<uint8_t> row(static_cast<size_t>(area.Width()) * buffer->GetPixelSize());
            if (m_rowSource == nullptr || writer == nullptr)
                r = kOvkFErrBufferAccess;
            int32_t bandTop = area.top;
            for (int32_t y = area.top; r == kOvkOk && y < area.bottom; ++y) {
                r = filter->ProcessRow(this, row.data());
                if (r == kOvkOk)
                    r = writer->WriteLine(row.data());
                if (r == kOvkOk && progress != nullptr && y - bandTop > 64) {
                    const OvkZRect band(area.left, bandTop, area.right, bandTop + 32);
                    bandTop += 32;
                    r = progress(progressContext, &band, &area);
                }
            }
            input->DeleteSequential(m_rowSource);
            m_rowSource = nullptr;
            buffer->DeleteSequential(writer);
            (void)input->GetSection()->DeleteTccb(input);
            if (r == kOvkOk && progress != nullptr) {
                if (bandTop + 32 < area.bottom) {
                    const OvkZRect band(area.left, bandTop, area.right, bandTop + 32);
                    bandTop += 32;
                    r = progress(progressContext, &band, &area);
                }
                if (r == kOvkOk) {
                    const OvkZRect band(area.left, bandTop, area.right, area.bottom);
                    r = progress(progressContext, &band, &area);
                }
            }
        }
    }
    filter->End();
    filter->Abort();
    return r;
}

OvkFAutoCorrect& OvkFAutoCorrect::Shared()
{
    static const OvkFGamma8to12 toLinear;
    static const OvkFGamma12to8 toEncoded;
    static OvkFAutoCorrect shared(&toLinear, &toEncoded);
    return shared;
}

OvkZResult OvkFAutoCorrect::ApplyParam(OvkZTccb* buffer, OvkFBaseParamClass* parameters, const OvkZRect* rect,
                                       void* progressContext, OvkFProgressFunc progress, int32_t channels,
                                       OvkZTccb* selectMask, bool growByMargins)
{
    if (parameters == nullptr || !parameters->IsEnabled())
        return kOvkOk;
    std::unique_ptr<OvkFBase> filter(parameters->CreateFilter());
    const int32_t size = parameters->GetParamSize();
    if (!filter || size < 1)
        return kOvkFErrGeneral;
    std::vector<uint8_t> block(static_cast<size_t>(size));
    OvkZResult r = parameters->EnsureParam(block.data());
    if (r == kOvkOk)
        r = Shared().RunFilter(buffer, filter.get(), block.data(), rect, progressContext, progress, channels,
                               selectMask, growByMargins, nullptr);
    return r;
}

OvkZResult OvkFAutoCorrect::ApplyPackage(OvkZTccb* buffer, OvkFPackage* package, const OvkZRect* rect,
                                         void* progressContext, OvkFProgressFunc progress, int32_t channels,
                                         OvkZTccb* selectMask, bool growByMargins)
{
    if (package == nullptr)
        return kOvkFErrGeneral;
    for (int32_t i = 0; i < package->GetCount(); ++i) {
        const OvkZResult r = ApplyParam(buffer, package->GetAt(i), rect, progressContext, progress, channels,
                                        selectMask, growByMargins);
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}
