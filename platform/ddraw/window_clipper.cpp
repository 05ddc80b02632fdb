/*
 * Takes a bound window's clip list from the installed query, which is copied under the mutex and
 * called outside it, so the query may itself take that lock.
 */
#include "platform/ddraw/window_clipper.h"

#include <climits>
#include <mutex>

namespace ddraw {
namespace {

std::mutex g_mutex;
VisibleRegionQuery g_query;

} // namespace

void SetVisibleRegionQuery(VisibleRegionQuery query) {
    std::lock_guard lock(g_mutex);
    g_query = std::move(query);
}

HRESULT WindowClipper::GetClipList(std::vector<win::RECT>* out) const {
    if (!out) return DDERR_INVALIDPARAMS;
    if (!window_) return Clipper::GetClipList(out);
    VisibleRegionQuery query;
    {
        std::lock_guard lock(g_mutex);
        query = g_query;
    }
    out->clear();
    if (!query) {
        out->push_back(win::RECT{0, 0, INT32_MAX, INT32_MAX});
        return DD_OK;
    }
    // Drops whatever a failed query left behind; the empty list with DD_OK lets a blit succeed
    // without drawing.
    if (!query(window_, out)) out->clear();
    return DD_OK;
}

} // namespace ddraw
