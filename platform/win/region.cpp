/*
 * Does set operations on a list of rectangles that must not overlap. Subtract replaces each
 * rectangle by what is left of it outside the cut, and Add uses it to trim a new rectangle before
 * appending the rest. Area depends on this, since it just sums the rectangles and would count an
 * overlap twice.
 */
#include "platform/win/region.h"

#include "platform/win/window_defs.h"

namespace win {

void Region::Subtract(const RECT& cut) {
    if (cut.IsEmpty()) return;
    std::vector<RECT> out;
    out.reserve(rects_.size() + 4);
    for (const RECT& r : rects_) {
        RECT i;
        if (!IntersectRect(i, r, cut)) {
            out.push_back(r);
            continue;
        }
        // Up to four pieces: the band above, the band below, and left and right of the cut between them.
        if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
        // With r 0,0,10,10 and a cut of 3,3,6,6 the bands are 0,0,10,3 and 0,6,10,10, and the
        // sides 0,3,3,6 and 6,3,10,6. Their areas 30, 40, 9 and 12 add up to 91, the 100 of r less
        // the 9 cut out.
        if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
    }
    rects_ = std::move(out);
}

void Region::Intersect(const RECT& clip) {
    std::vector<RECT> out;
    for (const RECT& r : rects_) {
        RECT i;
        if (IntersectRect(i, r, clip)) out.push_back(i);
    }
    rects_ = std::move(out);
}

void Region::Add(const RECT& r) {
    if (r.IsEmpty()) return;
    Region fresh(r);
    for (const RECT& have : rects_)
        fresh.Subtract(have);
    rects_.insert(rects_.end(), fresh.rects_.begin(), fresh.rects_.end());
}

void Region::Offset(int dx, int dy) {
    for (RECT& r : rects_)
        OffsetRect(r, dx, dy);
}

bool Region::Contains(POINT p) const {
    for (const RECT& r : rects_)
        if (PtInRect(r, p)) return true;
    return false;
}

RECT Region::Bounds() const {
    RECT b{};
    for (const RECT& r : rects_)
        b = UnionRect(b, r);
    return b;
}

long long Region::Area() const {
    long long a = 0;
    for (const RECT& r : rects_)
        a += (long long)r.Width() * r.Height();
    return a;
}

} // namespace win
