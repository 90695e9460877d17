#include "OvkEExport.h"

#include "OvkEImageServer.h"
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
    std::call_once(switches, [] {
        OvkYSetStyledTextMetafileCache(true);
        OvkYSetStyledTextSizeAsGiven();
    });
    OvkZTccbSection* section = OvkEGetDefaultSection();
    OvkZTccb* cache = section != nullptr ? section->CreateTccb(4, nullptr, 0, -1, 0, nullptr) : nullptr;
    if (cache == nullptr)
        return nullptr;
    OvkZBSStyledText* text = new (std::nothrow) OvkZBSStyledText(cache);
    if (text == nullptr) {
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
    document->SetCaret(OvkZStyledTextPos(0, 0, 1), &style);
    OvkZStringList copy(lines);
    document->InsertLines(copy);
    return text;
}
