/*
 * Answers questions about pieces by testing single members but acting on whole groups: one member
 * that passes brings in every piece joined to it. The area, rectangle, nearby and edge operations
 * build a MemberTest and pass it through GroupQualifies, either to collect piece indexes or to
 * mark members selected. The colour operations score each piece's opaque pixels through
 * ColourMatcher and MatchPercent while PictureLock keeps the picture open. The lists and records
 * are read under PieceMutex, which is taken before the picture. Some calls take that lock again on
 * the same thread, so it has to be re-entrant.
 */
#include "model/FindPieces.h"

#include <functional>
#include <vector>

#include "model/JoinPieces.h"
#include "model/PieceMask.h"
#include "platform/win/named_lock.h"

namespace {
using Guard = win::NamedLockGuard;
using MemberTest = std::function<bool(const GroupMember&)>;

// Only the yes or no matters here; the overlap itself goes into a throwaway rect.
bool Meets(const win::RECT& a, const win::RECT& b) {
    win::RECT out;
    return win::IntersectRect(out, a, b);
}

// The home rect with no offset applied, using the width and height as stored, whatever the piece's
// rotation. A missing record gives an all-zero rect.
win::RECT HomeRectAtZero(int32_t piece) {
    const PieceRecord* r = GetPieceRecord(piece);
    if (!r) return {};
    const win::POINT h = ops::HomeOf(*r, 0, 0);
    return win::RECT{h.x, h.y, h.x + r->width, h.y + r->height};
}

// Stops at the first member that passes. A group without members never qualifies, which matters
// because MergeGroups leaves emptied groups in the list.
bool GroupQualifies(const PieceGroup* g, const MemberTest& test) {
    for (const GroupMember* m = g->first; m; m = m->next)
        if (test(*m)) return true;
    return false;
}

// Every member of every qualifying group, groups head to tail and members in order.
std::vector<int32_t> CollectGroups(PieceList* list, const MemberTest& test) {
    // The result can hold pieces that fail the test themselves, because one passing member brings
    // in its whole group.
    std::vector<int32_t> pieces;
    for (PieceGroup* g = list->head; g; g = g->next)
        if (GroupQualifies(g, test))
            for (GroupMember* m = g->first; m; m = m->next)
                pieces.push_back(int32_t(m->piece));
    return pieces;
}

// Copies the result into an array the caller owns. An empty result leaves the pointer null and
// returns 0, so no zero-length array is handed out.
int32_t Hand(const std::vector<int32_t>& pieces, PieceIndexArray& out) {
    out.reset();
    if (pieces.empty()) return 0;
    out = std::make_unique<int32_t[]>(pieces.size());
    std::copy(pieces.begin(), pieces.end(), out.get());
    return int32_t(pieces.size());
}

// Counts only the members that were not yet selected, so calling it twice on one group adds
// nothing the second time.
int32_t SelectWhole(PieceGroup* g) {
    int32_t changed = 0;
    for (GroupMember* m = g->first; m; m = m->next)
        if (!m->selected) {
            m->selected = 1;
            ++changed;
        }
    return changed;
}

// Moves the rect back by the offset once instead of moving every home rect forward. With ox 30, a
// rect starting at 100 becomes 70, and a home rect from 60 to 80 meets it just as 90 to 110 would
// meet the original.
MemberTest AreaTest(const win::RECT& rect, int32_t ox, int32_t oy) {
    const win::RECT shifted{rect.left - ox, rect.top - oy, rect.right - ox, rect.bottom - oy};
    return [shifted](const GroupMember& m) { return Meets(HomeRectAtZero(int32_t(m.piece)), shifted); };
}

// Uses where the piece lies now, unlike AreaTest, which uses its home. A piece without a record
// fails.
MemberTest RectTest(const win::RECT& rect) {
    return [rect](const GroupMember& m) {
        const PieceRecord* r = GetPieceRecord(int32_t(m.piece));
        return r && Meets(OwnRectOf(*r), rect);
    };
}

// Tests a square block of grid cells around the piece, diagonals included, and ignores where
// pieces lie on the table. With 10 columns, piece 23 is row 2, column 3, so radius 1 accepts rows
// 1 to 3 and columns 2 to 4.
MemberTest NearbyTest(int32_t piece, int32_t radius) {
    const int32_t columns = PieceArray ? PieceArray->columns : 0, rows = PieceArray ? PieceArray->rows : 0;
    // Must come before the division by columns below. Bad input yields a test that no member
    // passes, so callers need no error path.
    if (columns <= 0 || piece < 0 || !GetPieceRecord(piece) || radius < 0)
        return [](const GroupMember&) { return false; };
    const int32_t r = piece / columns, c = piece % columns;
    // The upper ends are exclusive, hence the + 1 and the < in the test. Clamping stops the block
    // at the grid's border.
    const int32_t c0 = std::max(0, c - radius), c1 = std::min(columns, c + radius + 1);
    const int32_t r0 = r - radius, r1 = std::min(rows, r + radius + 1);
    return [=](const GroupMember& m) {
        const int32_t mr = int32_t(m.piece) / columns, mc = int32_t(m.piece) % columns;
        return mc >= c0 && mc < c1 && mr >= r0 && mr < r1;
    };
}

// A corner piece lies on two edges and passes if either bit is set: in a grid of 10 columns, piece
// 9 is found by kEdgeTop and by kEdgeRight. With no bits set nothing passes.
MemberTest EdgeTest(uint32_t bits) {
    const int32_t columns = PieceArray ? PieceArray->columns : 0, rows = PieceArray ? PieceArray->rows : 0;
    if (columns <= 0) return [](const GroupMember&) { return false; };
    return [=](const GroupMember& m) {
        const int32_t r = int32_t(m.piece) / columns, c = int32_t(m.piece) % columns;
        return (c == 0 && (bits & kEdgeLeft)) || (r == 0 && (bits & kEdgeTop)) ||
               (c == columns - 1 && (bits & kEdgeRight)) || (r == rows - 1 && (bits & kEdgeBottom));
    };
}

int32_t Square(int32_t v) {
    return v * v;
}

// The near test of one pixel against the samples at the picture's depth.
class ColourMatcher {
  public:
    // Keeps a reference to the picture and the bare samples pointer, so both must outlive the
    // matcher.
    ColourMatcher(const PictureAccess& picture, const uint32_t* samples, int32_t tolerance)
        : picture_(picture), samples_(samples) {
        // A negative tolerance counts as 0, which accepts only equal colours. Tolerance 10 gives a
        // limit of 1228: channel differences of 20, 20, 20 sum to 1200 when squared and are near,
        // while 21, 21, 21 give 1323 and are not.
        const int32_t t = std::max(0, tolerance);
        // Every depth compares 8-bit channel differences against the same bound, so that a
        // tolerance finds the same colours whatever the display depth.
        limit_ = 12288 * t / 100;
        // Palette pixels can take only 256 values, so each entry is judged once here and Near
        // becomes a table lookup. Samples are palette indexes at this depth, not colours.
        if (picture.view.bytesPerPixel == 1 && picture.palette) {
            for (int e = 0; e < 256; ++e)
                for (int s = 0; s < kColourSamples; ++s) {
                    const win::PALETTEENTRY& a = picture.palette[e];
                    const win::PALETTEENTRY& b = picture.palette[samples[s] & 0xFF];
                    if (Square(a.peRed - b.peRed) + Square(a.peGreen - b.peGreen) +
                            Square(a.peBlue - b.peBlue) <=
                        limit_) {
                        marked_[e] = true;
                        // One near sample is enough to mark the entry.
                        break;
                    }
                }
        }
    }
    // Palette pixels without a palette have no colours to compare. MatchPercent checks this before
    // it calls Near.
    bool Supported() const {
        const int bpp = picture_.view.bytesPerPixel;
        return (bpp == 1 && picture_.palette) || bpp == 2 || bpp == 3 || bpp == 4;
    }
    // Compares the sum of squared channel differences with the limit, so no square root is needed.
    // Being near any one sample is enough.
    bool Near(uint32_t pixel) const {
        switch (picture_.view.bytesPerPixel) {
        case 1:
            return marked_[pixel & 0xFF];
        case 2: {
            int32_t r, g, b;
            for (int s = 0; s < kColourSamples; ++s) {
                Split16(pixel, samples_[s], r, g, b);
                if (r * r + g * g + b * b <= limit_) return true;
            }
            return false;
        }
        // Handles 3 and 4 bytes per pixel alike: only the low three bytes are compared, so a
        // fourth byte has no effect.
        default:
            for (int s = 0; s < kColourSamples; ++s) {
                int32_t sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum +=
                        Square(int32_t((pixel >> (8 * k)) & 0xFF) - int32_t((samples_[s] >> (8 * k)) & 0xFF));
                if (sum <= limit_) return true;
            }
            return false;
        }
    }

  private:
    // Channel differences of two 16-bit pixels, scaled to 8-bit steps.
    void Split16(uint32_t p, uint32_t q, int32_t& r, int32_t& g, int32_t& b) const {
        // One step of a 5-bit channel counts as 8 so that the shared limit applies. Reading 555
        // pixels with the 565 shifts would mix bits of red and green.
        if (picture_.is555) {
            r = (int32_t((p >> 10) & 0x1F) - int32_t((q >> 10) & 0x1F)) * 8;
            g = (int32_t((p >> 5) & 0x1F) - int32_t((q >> 5) & 0x1F)) * 8;
        } else {
            r = (int32_t((p >> 11) & 0x1F) - int32_t((q >> 11) & 0x1F)) * 8;
            // Green has six bits in this layout, so a step counts as 4. Its full range, 63 * 4 =
            // 252, then stays close to the 31 * 8 = 248 of red and blue.
            g = (int32_t((p >> 5) & 0x3F) - int32_t((q >> 5) & 0x3F)) * 4;
        }
        b = (int32_t(p & 0x1F) - int32_t(q & 0x1F)) * 8;
    }

    const PictureAccess& picture_;
    const uint32_t* samples_;
    int32_t limit_ = 0;
    bool marked_[256] = {};
};

// Walks the mask's runs row by row and looks up the picture pixel under each opaque one. It reads
// the picture at srcX and srcY, so the result does not depend on where the piece lies or how it is
// turned.
int32_t MatchPercent(const PictureAccess& picture, const ColourMatcher& matcher, int32_t piece) {
    const PieceRecord* r = GetPieceRecord(piece);
    if (!r || !picture.view.Valid() || !matcher.Supported()) return 0;
    MaskReader reader(r->mask.data(), r->mask.data() + r->mask.size());
    int64_t total = 0, matches = 0;
    int32_t row = 0, column = 0;
    // The row check ends the walk at the piece's height even if the mask data goes on.
    while (!reader.AtEnd() && row < r->height) {
        const MaskRun run = reader.Next();
        if (run.endOfRow) {
            ++row;
            column = 0;
            continue;
        }
        if (run.opaque) {
            const int32_t py = r->srcY + row;
            for (uint32_t k = 0; k < run.length; ++k) {
                const int32_t px = r->srcX + column + int32_t(k);
                // Pixels outside the picture are left out of the total too, so they do not lower
                // the percentage.
                if (!picture.view.Contains(px, py)) continue;
                ++total;
                if (matcher.Near(picture.view.Get(px, py))) ++matches;
            }
        }
        // Transparent runs must advance the column as well, or later opaque runs in the row would
        // read the wrong pixels.
        column += int32_t(run.length);
    }
    // Rounds down, so 2 matches of 3 give 66. A piece with no countable pixel gives 0 instead of
    // dividing by zero.
    return total ? int32_t(matches * 100 / total) : 0;
}

// Holds the puzzle picture for the length of a search.
class PictureLock {
  public:
    PictureLock() : env_(GetOperationsEnvironment()) { ok_ = env_.BeginPictureAccess(access_); }
    // Ends the access only if it was begun, so a failed begin is not paired with an end.
    ~PictureLock() {
        if (ok_) env_.EndPictureAccess();
    }
    bool ok() const { return ok_; }
    const PictureAccess& access() const { return access_; }

  private:
    OperationsEnvironment& env_;
    PictureAccess access_;
    bool ok_ = false;
};
} // namespace

// Adds to the current selection and returns how many pieces were newly selected, not how many were
// found.
int32_t SelectPiecesInArea(PieceList* list, const win::RECT& rect, int32_t offsetX, int32_t offsetY) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    const MemberTest test = AreaTest(rect, offsetX, offsetY);
    int32_t changed = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        if (GroupQualifies(g, test)) changed += SelectWhole(g);
    return changed;
}

int32_t CountPiecesInArea(PieceList* list, const win::RECT& rect, int32_t offsetX, int32_t offsetY) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    return int32_t(CollectGroups(list, AreaTest(rect, offsetX, offsetY)).size());
}

int32_t ListPiecesInArea(PieceList* list, const win::RECT& rect, int32_t offsetX, int32_t offsetY,
                         PieceIndexArray& out) {
    // Reset before the early return, so a null list also leaves the caller with a null array.
    out.reset();
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    return Hand(CollectGroups(list, AreaTest(rect, offsetX, offsetY)), out);
}

int32_t CountPiecesInRect(PieceList* list, const win::RECT& rect) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    return int32_t(CollectGroups(list, RectTest(rect)).size());
}

int32_t ListPiecesInRect(PieceList* list, win::RECT* rect, PieceIndexArray& out) {
    out.reset();
    if (!list || !rect) return 0;
    Guard lock(win::PieceMutex());
    // The search finishes before the rect grows. Growing it during the search would let each found
    // piece pull in further ones.
    const std::vector<int32_t> pieces = CollectGroups(list, RectTest(*rect));
    for (int32_t p : pieces)
        if (const PieceRecord* r = GetPieceRecord(p)) GrowRect(rect, OwnRectOf(*r));
    return Hand(pieces, out);
}

int32_t ColourMatchPercentIn(const PictureAccess& picture, const uint32_t samples[kColourSamples],
                             int32_t tolerance, int32_t piece) {
    Guard lock(win::PieceMutex());
    return MatchPercent(picture, ColourMatcher(picture, samples, tolerance), piece);
}

// Takes the piece lock before opening the picture, the same order as the two searches below. The
// lock is then taken again inside ColourMatchPercentIn.
int32_t ColourMatchPercent(const uint32_t samples[kColourSamples], int32_t tolerance, int32_t piece) {
    Guard lock(win::PieceMutex());
    PictureLock picture;
    return picture.ok() ? ColourMatchPercentIn(picture.access(), samples, tolerance, piece) : 0;
}

int32_t FindByColour(PieceList* list, const uint32_t samples[kColourSamples], int32_t tolerance,
                     int32_t minimum, win::RECT* rect, PieceIndexArray& out) {
    out.reset();
    Guard lock(win::PieceMutex());
    if (!list || !PieceArray) return 0;
    PictureLock picture;
    if (!picture.ok()) return 0;
    // Built once for the whole search, because its constructor may compare all 256 palette entries
    // with the samples.
    const ColourMatcher matcher(picture.access(), samples, tolerance);
    OperationsEnvironment& env = GetOperationsEnvironment();
    // One flag per piece index, so the list comes out in ascending piece order instead of the
    // group order CollectGroups gives.
    std::vector<uint8_t> flags(PieceArray->records.size(), 0);
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next) {
            if (MatchPercent(picture.access(), matcher, int32_t(m->piece)) >= minimum) {
                GrowRect(rect, ops::GroupRect(g));
                for (GroupMember* k = g->first; k; k = k->next)
                    if (k->piece < flags.size()) flags[k->piece] = 1;
                // The whole group is already flagged, so its remaining members need no costly
                // pixel count.
                break;
            }
            if (env.ProgressDialogOpen()) env.StepProgress();
        }
    std::vector<int32_t> pieces;
    for (size_t p = 0; p < flags.size(); ++p)
        if (flags[p]) pieces.push_back(int32_t(p));
    return Hand(pieces, out);
}

int32_t SelectByColour(PieceList* list, const uint32_t samples[kColourSamples], int32_t tolerance,
                       int32_t minimum, win::RECT* rect) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    PictureLock picture;
    if (!picture.ok()) return 0;
    const ColourMatcher matcher(picture.access(), samples, tolerance);
    OperationsEnvironment& env = GetOperationsEnvironment();
    int32_t changed = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next) {
            if (MatchPercent(picture.access(), matcher, int32_t(m->piece)) >= minimum) {
                GrowRect(rect, ops::GroupRect(g));
                // Further matching members of the same group add 0 here, because SelectWhole
                // counts only new selections.
                changed += SelectWhole(g);
            }
            if (env.ProgressDialogOpen()) env.StepProgress();
        }
    return changed;
}

int32_t CountNearby(PieceList* list, int32_t piece, int32_t radius) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    return int32_t(CollectGroups(list, NearbyTest(piece, radius)).size());
}

// The piece itself lies inside the block, so its own group is listed too when it is in this list.
int32_t FindNearby(PieceList* list, int32_t piece, int32_t radius, PieceIndexArray& out) {
    out.reset();
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    return Hand(CollectGroups(list, NearbyTest(piece, radius)), out);
}

int32_t SelectNearby(PieceList* list, int32_t piece, int32_t radius, win::RECT* rect) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    // Starts from a fresh selection, unlike the area and colour selects, which add to the existing
    // one.
    DeselectAll(list, nullptr);
    const MemberTest test = NearbyTest(piece, radius);
    int32_t changed = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        if (GroupQualifies(g, test)) {
            changed += SelectWhole(g);
            GrowRect(rect, ops::GroupRect(g));
        }
    return changed;
}

int32_t CountEdges(PieceList* list, uint32_t edgeBits) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    return int32_t(CollectGroups(list, EdgeTest(edgeBits)).size());
}

// Joined pieces from the interior are listed along with the edge piece that brought them in.
int32_t FindEdges(PieceList* list, PieceIndexArray& out, uint32_t edgeBits) {
    out.reset();
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    return Hand(CollectGroups(list, EdgeTest(edgeBits)), out);
}

int32_t SelectEdges(PieceList* list, win::RECT* rect, uint32_t edgeBits) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    DeselectAll(list, nullptr);
    const MemberTest test = EdgeTest(edgeBits);
    int32_t changed = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            if (test(*m)) {
                GrowRect(rect, ops::GroupRect(g));
                // A group with several edge pieces comes here once for each, but only the first
                // visit changes the count.
                changed += SelectWhole(g);
            }
    return changed;
}
