#ifndef CORVANE_LAYERTESTSUPPORT_H
#define CORVANE_LAYERTESTSUPPORT_H
// Helpers of the layer tests: a drawing object that covers its rectangle.
#include "OvkZBSBase.h"
#include "OvkZRectList.h"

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

}  // namespace layer_test

#endif
