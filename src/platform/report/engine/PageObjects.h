/*
 * Shifts prepared objects and reads their vertical reach, treating shapes with a rectangle and
 * lines with two end points separately; objects of other kinds are left alone.
 */
#pragma once
// Moving and measuring the objects of prepared bands.
#include <algorithm>
#include <variant>

#include "platform/report/PreparedPages.h"

namespace report::engine {

// The pointer leads into the object itself, so writing through it moves the object. Null means
// there is no rectangle, and callers then try the line's end points.
inline Rect* BoundsOf(PageObject& object) {
    if (auto* t = std::get_if<TextObject>(&object)) return &t->bounds;
    if (auto* s = std::get_if<ShapeObject>(&object)) return &s->bounds;
    if (auto* i = std::get_if<ImageObject>(&object)) return &i->bounds;
    return nullptr;
}

inline const Rect* BoundsOf(const PageObject& object) { return BoundsOf(const_cast<PageObject&>(object)); }

inline void MoveObjectRight(PageObject& object, double dx) {
    if (Rect* r = BoundsOf(object)) r->left += dx;
    else if (auto* l = std::get_if<LineObject>(&object)) {
        l->x1 += dx;
        l->x2 += dx;
    }
}

inline void MoveObject(PageObject& object, double dy) {
    if (Rect* r = BoundsOf(object)) r->top += dy;
    else if (auto* l = std::get_if<LineObject>(&object)) {
        l->y1 += dy;
        l->y2 += dy;
    }
}

// How high and how low an object reaches; left as they are for other objects.
inline void VerticalExtent(PageObject& object, double& top, double& bottom) {
    if (Rect* r = BoundsOf(object)) {
        top = r->top;
        bottom = r->top + r->height;
    } else if (auto* l = std::get_if<LineObject>(&object)) {
        // A line may run upwards: y1 = 50 and y2 = 20 give top 20 and bottom 50.
        top = std::min(l->y1, l->y2);
        bottom = std::max(l->y1, l->y2);
    }
}

}  // namespace report::engine
