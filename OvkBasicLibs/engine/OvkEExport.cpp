// The engine's exported entries: thin forwards to the engine's bodies.
#include "OvkEExport.h"

#include "OvkEFilterPipeline.h"
#include "OvkEFix.h"
#include "OvkEImageServer.h"
#include "OvkERangeToneServer.h"
#include "OvkEServices.h"
#include "OvkETalvorn.h"
#include "OvkETalvornParams.h"
#include "OvkXTccbDisp.h"
#include "OvkXTccbHost.h"
#include "OvkXTccbPicView.h"
#include "OvkYTccb.h"
#include "OvkYStyledText.h"
#include "OvkYStyledTextCache.h"
#include "OvkZBSStyledText.h"
#include "OvkZTccbSection.h"

#include <mutex>
#include <new>

// The cache buffer stays the object's own: the object draws its text there
// for as long as it lives.
OvkZBSStyledText* Tal_OvkE_CreateBSText(const OvkZStringList& lines, const OvkZTextStyle& style,
                                        const unsigned char& alpha)
{
    static std::once_flag switches;
    // Runs once per process, even with several threads calling, and before the first text object
    // is made, so every text made here finds both switches set.
    std::call_once(switches, [] {
        OvkYSetStyledTextMetafileCache(true);
        OvkYSetStyledTextSizeAsGiven();
    });
    OvkZTccbSection* section = OvkEGetDefaultSection();
    OvkZTccb* cache = section != nullptr ? section->CreateTccb(4, nullptr, 0, -1, 0, nullptr) : nullptr;
    // No section or no buffer gives a null result, which callers must expect.
    if (cache == nullptr)
        return nullptr;
    OvkZBSStyledText* text = new (std::nothrow) OvkZBSStyledText(cache);
    if (text == nullptr) {
        // The buffer came from the section and has to go back to it, as no text object exists to
        // use it.
        static_cast<void>(section->DeleteTccb(cache));
        return nullptr;
    }
    static_cast<void>(text->SetSizeLimit(1000, 1000));
    static_cast<void>(text->SetTrackingSizeLimit(1000, 1000));
    text->SetVisible(true);
    text->SetTransparent(true);
    text->SetRenderMode(2);
    // A set of the opacity kind, dropped again for an opaque text.
    text->SetOpacityTableKind(OvkZBSOpacity::kModeOpacity);
    text->SetOpacityValue(alpha);

    OvkZStyledTextDocument* document = text->GetDocument();
    OvkYStyledText::InstallFactories(document);
    // The caret is placed at the start with the wanted style before the lines go in.
    document->SetCaret(OvkZStyledTextPos(0, 0, 1), &style);
    // The document is given a copy, so the caller's list stays as it was.
    OvkZStringList copy(lines);
    document->InsertLines(copy);
    return text;
}

OvkEImageServerTccb* Tal_OvkETalvorn_Read(const void* path, const OvkRawDevelopParams* rawParameters, uint8_t thumbnail,
                                          uint8_t upright, int32_t format, uint8_t preview, OvkZProgress* progress)
{
    const char* name = static_cast<const char*>(path);
    // The null test must stand first, as the name goes straight into the LZW test. Files that pass
    // that test are not read here and give null.
    if (name == nullptr || OvkETalvorn_TestLzwTiff(name))
        return nullptr;
    return OvkETalvorn::Read(name, rawParameters, thumbnail, upright, format, preview, progress);
}

OvkEImageServerTccb* Tal_OvkETalvorn_ReadTRF(const void* path, const OvkETalvornDevelopParameter* develop,
                                             uint8_t thumbnail, uint8_t upright, int32_t format, uint8_t preview,
                                             OvkZProgress* progress)
{
    // The path is taken as a char string and passed on without a null check, unlike in
    // Tal_OvkETalvorn_Read.
    return OvkETalvorn::ReadTRF(static_cast<const char*>(path), develop, thumbnail, upright, format, preview, progress);
}

OvkEImageServerTccb* Tal_OvkETalvorn_ReadTEF(const void* path, OvkETalvornDevelopParameter* develop,
                                             OvkETalvornFilterParameter* filterOut,
                                             OvkETalvornAppSettingParam* settingOut, uint8_t thumbnail, uint8_t upright,
                                             int32_t format, uint8_t preview, OvkZProgress* progress, int32_t drawText)
{
    // The develop, filter and setting pointers are passed through untouched, so whether they may
    // be null is decided by the reader.
    return OvkETalvorn_ReadTEF(static_cast<const char*>(path), develop, filterOut, settingOut, thumbnail, upright,
                               format, preview, progress, drawText);
}

OvkEImageServerTccb* Tal_OvkETalvorn_Filter(OvkEImageServerTccb* image, const OvkETalvornFilterParameter& parameters,
                                            uint8_t trimUnresized)
{
    // A null image gives a null result without entering the pipeline.
    return image != nullptr ? OvkEFilterPipeline(image, parameters, trimUnresized) : nullptr;
}

OvkEImageServerTccb* Tal_OvkE_FixLayer(OvkEImageServerTccb* image, OvkZLayer* layer)
{
    // The image goes on unchecked, in contrast to the filter and conversion entries, which answer
    // null for a null image.
    return OvkEFixLayer(image, layer, 0);
}

OvkEImageServerTccb* Tal_OvkE_FixText(OvkEImageServerTccb* image, const OvkZPoint& position,
                                      const OvkZStringList& lines, const OvkZTextStyle& style,
                                      const unsigned char& alpha, const unsigned char& shadow,
                                      const OvkZPixel24& shadowColour, const OvkZPoint& shadowOffset)
{
    return OvkEFixText(image, position, lines, style, alpha, shadow, shadowColour, shadowOffset, 0);
}

OvkEImageServerTccb* Tal_OvkETalvorn_Convert08Channel(OvkEImageServerTccb* image)
{
    return image != nullptr ? OvkEConvert8(image, nullptr) : nullptr;
}

OvkZTccb* Tal_OvkXTccbHost_CreateTccb(long pixelSize, const void* fill, long fillLength, long kind, char* name)
{
    OvkZTccbSection* section = OvkEGetDefaultSection();
    if (section == nullptr)
        return nullptr;
    // The engine works with 32-bit values, so where long has 64 bits, sizes and kinds must fit
    // into an int32. The -1 is set here and cannot be chosen by the caller.
    return section->CreateTccb(static_cast<int32_t>(pixelSize), fill, static_cast<int32_t>(fillLength), -1,
                               static_cast<int32_t>(kind), name);
}

OvkXTccbDisp* Tal_OvkXTccbHost_GetDisplayObject()
{
    // Before the host has started the answer is null. Afterwards it is the address of the host's
    // own object, which the caller must not delete.
    return OvkXTccbHost::IsStarted() ? &OvkXTccbHost::GetDisplay() : nullptr;
}

OvkXTccbPicView* Tal_New_OvkXTccbPicView()
{
    // The fields start at the values their declarations give; the key latch
    // allocates its table with new, and a latch that cannot be made frees
    // the record again.
    try {
        // A non-throwing new would not be enough, because the constructor itself allocates and can
        // throw. Only bad_alloc is turned into null; other exceptions pass through.
        return new OvkXTccbPicView;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Tal_Delete_OvkXTccbPicView(OvkXTccbPicView* view)
{
    // Views from Tal_New_OvkXTccbPicView belong here, so that new and delete come from the same
    // module. A null view is allowed and does nothing.
    delete view;
}

void Tal_SetOutputICCMethod(int method)
{
    // Any non-zero method counts as 1, so a call with 5 hands on 1.
    OvkESetOutputIccMethod(method != 0 ? 1 : 0);
}

int Tal_GetOutputICCMethod()
{
    return OvkEGetOutputIccMethod();
}
