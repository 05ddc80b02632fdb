// A region as a list of disjoint rectangles: visible regions of windows and the clip lists of clippers.
#pragma once
#include <vector>

#include "platform/win/types.h"

namespace win {

class Region {
  public:
    Region() = default;
    explicit Region(const RECT& r) {
        if (!r.IsEmpty()) rects_.push_back(r);
    }

    void Subtract(const RECT& cut);
    void Intersect(const RECT& clip);
    // Adds the parts of r that the region does not hold yet, so the rectangles stay disjoint.
    void Add(const RECT& r);
    void Offset(int dx, int dy);

    bool IsEmpty() const { return rects_.empty(); }
    bool Contains(POINT p) const;
    RECT Bounds() const;
    long long Area() const;
    const std::vector<RECT>& Rects() const { return rects_; }

  private:
    std::vector<RECT> rects_;
};

} // namespace win
