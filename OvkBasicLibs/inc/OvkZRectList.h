#ifndef OVKZRECTLIST_H
#define OVKZRECTLIST_H
// A region as a list of integer rectangles: update regions of layers, drawing
// objects and the display are built, clipped and handed on in this form.
#include "OvkZGeometry.h"
#include "OvkZList.h"

// One rectangle of a rectangle list.
class OvkZRectListElement : public OvkZListElement {
public:
    OvkZRectListElement() { }
    explicit OvkZRectListElement(const OvkZRect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) { }

    OvkZRect GetRect() const { return OvkZRect(left, top, right, bottom); }
    void SetRect(const OvkZRect& r)
    {
        left = r.left;
        top = r.top;
        right = r.right;
        bottom = r.bottom;
    }

    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A list of rectangles that owns its nodes (deleted when removed). Holds no
// lock: a list belongs to one thread. Rectangles may be empty; the
// subtractions leave an empty rectangle as it is. A list built only by
// Include never holds overlapping rectangles.
class OvkZRectList : public OvkZList {
public:
    OvkZRectList() { }
    explicit OvkZRectList(const OvkZRect& r);
    ~OvkZRectList() { RemoveAll(); }

    // Appends a copy of the rectangle.
    void AddTail(const OvkZRect& r);
    // Copy of the rectangle at index; all zero outside 0..count-1.
    OvkZRect GetAt(int index);
    // Removes the first rectangle and answers it; all zero when empty.
    OvkZRect RemoveHead();
    void RemoveAll() { DeleteAll(); }

    // Moves every rectangle of other, in order, to the end of this list;
    // other ends empty.
    void AddList(OvkZRectList& other);
    // Replaces each rectangle by its pieces outside r, keeping the order.
    void SubtractRect(const OvkZRect& r);
    // SubtractRect for each rectangle of other, in its order.
    void Subtract(const OvkZRectList& other);
    // Appends the parts of r that no rectangle of the list covers.
    void Include(const OvkZRect& r);

private:
    // Appends pieces[0..count-1], reusing node (already unlinked, or null)
    // for the first and deleting it when there is none.
    void AppendPieces(OvkZRectListElement* node, const OvkZRect* pieces, int count);
};

#endif
