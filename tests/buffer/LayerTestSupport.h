#ifndef CORVANE_LAYERTESTSUPPORT_H
#define CORVANE_LAYERTESTSUPPORT_H
// Helpers of the layer tests: a drawing object that covers its rectangle,
// and one that shows a picture at its placement.
#include "OvkZBSBase.h"
#include "OvkZRectList.h"
#include "OvkZTccb.h"

#include <gtest/gtest.h>

namespace layer_test {

// A drawing object covering the rectangle GetRect answers: an opaque one
// takes it away from lists passed up to it and from hit-test lists passed
// down; every object that meets a hit-test list records its index.
class CoveringObject : public OvkZBSBase {
public:
    CoveringObject() { }
    CoveringObject(const CoveringObject& other) : OvkZBSBase(other) { }

    OvkZResult SubtractCovered(OvkZRectList* list, const OvkZAreaScale* view) override
    {
        if (!IsTransparent()) {
            OvkZRect r;
            GetRect(&r, view);
            list->SubtractRect(r);
        }
        return OvkZBSBase::SubtractCovered(list, view);
    }
    OvkZResult HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest, const OvkZAreaScale* view,
                       const OvkZRect* margin) override
    {
        OvkZRect r;
        GetRect(&r, view);
        for (int i = 0; i < list->GetCount(); ++i) {
            OvkZRect a = list->GetAt(i), x;
            if (x.IntersectRect(a, r) && x.right > x.left && x.bottom > x.top) {
                indices[(*count)++] = GetIndexInLayer();
                break;
            }
        }
        if (!IsTransparent())
            list->SubtractRect(r);
        return OvkZBSBase::HitTest(indices, count, list, alphaTest, view, margin);
    }
};

// A drawing object showing one picture (not owned) at its placement, as
// the bitmap objects do: the bottom object starts a result for the area,
// every object above adds its picture to it.
class PictureObject : public CoveringObject {
public:
    PictureObject(OvkZTccb* picture, int x, int y, bool transparent) : m_picture(picture)
    {
        OvkZZoomTransform t;
        EXPECT_EQ(t.SetScale(1.0, x, y), kOvkOk);
        SetPlacement(t, nullptr);
        SetTransparent(transparent);
    }
    OvkZRect GetSourceRect() const override { return m_picture->GetRect(); }
    void GetRect(OvkZRect* out, const OvkZAreaScale* view) const override
    {
        OvkZZoomTransform t;
        GetPlacement(&t, view);
        *out = t.InverseMapRect(m_picture->GetRect());
    }
    OvkZResult Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t mode) override
    {
        OvkZZoomTransform t;
        GetPlacement(&t, view);
        OvkZBSBase* below = GetPrevObject();
        if (below == nullptr)
            return OvkZBSRenderingResultElement::Append(results, area, t, m_picture, mode, 0, GetOpacity())
                       ? kOvkOk
                       : kOvkErrNoMemory;
        const int first = results->GetCount();
        const OvkZResult r = below->Render(results, area, view, mode);
        for (int i = first; r == kOvkOk && i < results->GetCount(); ++i)
            static_cast<OvkZBSRenderingResultElement*>(results->GetAt(i))
                ->AddEntry(t, m_picture, mode, 0, GetOpacity());
        return r;
    }

private:
    OvkZTccb* m_picture;
};

}  // namespace layer_test

#endif
