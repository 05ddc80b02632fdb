// Message maps: a type-safe table that binds message ids and command ids to member functions.
//
//   WIN_BEGIN_MESSAGE_MAP(CSortingBoxWnd, win::Window)
//       .OnPaint(&CSortingBoxWnd::OnPaint)
//       .OnMouse(win::WM_LBUTTONDOWN, &CSortingBoxWnd::OnLButtonDown)   // void (UINT flags, POINT client)
//       .OnCommand(ID_CENTER, &CSortingBoxWnd::OnCenter)                // void ()
//       .On(win::WM_SIZING, &CSortingBoxWnd::OnSizing)                  // LRESULT (WPARAM, LPARAM)
//   WIN_END_MESSAGE_MAP()
//
// and WIN_DECLARE_MESSAGE_MAP() in the class. Entries of a class come before those of its base class;
// what no map takes goes to DefWindowProc.
#pragma once
#include <functional>
#include <vector>

#include "platform/win/window_defs.h"

namespace win {

template <class T> class MessageMap {
  public:
    using Handler = std::function<bool(T&, WPARAM, LPARAM, LRESULT&)>;

    // LRESULT handler(WPARAM, LPARAM)
    MessageMap&& On(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) && {
        Add(message, [fn](T& t, WPARAM w, LPARAM l, LRESULT& r) {
            r = (t.*fn)(w, l);
            return true;
        });
        return std::move(*this);
    }
    // void handler() for messages that need no arguments (WM_CLOSE, WM_DESTROY ...); the result is 0.
    MessageMap&& On(UINT message, void (T::*fn)()) && {
        Add(message, [fn](T& t, WPARAM, LPARAM, LRESULT& r) {
            (t.*fn)();
            r = 0;
            return true;
        });
        return std::move(*this);
    }
    MessageMap&& OnPaint(void (T::*fn)()) && { return std::move(*this).On(WM_PAINT, fn); }
    // void handler(UINT keyFlags, POINT point): client mouse messages (client point) and non-client ones
    // (the hit code as flags, a screen point).
    MessageMap&& OnMouse(UINT message, void (T::*fn)(UINT, POINT)) && {
        Add(message, [fn](T& t, WPARAM w, LPARAM l, LRESULT& r) {
            (t.*fn)(UINT(w), PointFromLParam(l));
            r = 0;
            return true;
        });
        return std::move(*this);
    }
    // void handler(UINT virtualKey, UINT repeatCount, UINT flags) for key messages; flags are the high word
    // of the lParam (scan code, extended, context, previous state, transition).
    MessageMap&& OnKey(UINT message, void (T::*fn)(UINT, UINT, UINT)) && {
        Add(message, [fn](T& t, WPARAM w, LPARAM l, LRESULT& r) {
            (t.*fn)(UINT(w), LOWORD(uintptr_t(l)), HIWORD(uintptr_t(l)));
            r = 0;
            return true;
        });
        return std::move(*this);
    }
    // void handler(UINT code, int position) for WM_HSCROLL / WM_VSCROLL.
    MessageMap&& OnScroll(UINT message, void (T::*fn)(UINT, int)) && {
        Add(message, [fn](T& t, WPARAM w, LPARAM, LRESULT& r) {
            (t.*fn)(LOWORD(w), int16_t(HIWORD(w)));
            r = 0;
            return true;
        });
        return std::move(*this);
    }
    // WM_COMMAND with the id in the low word of wParam: void handler().
    MessageMap&& OnCommand(UINT id, void (T::*fn)()) && {
        commands_.push_back(Command{id, id, [fn](T& t, UINT) { (t.*fn)(); }});
        return std::move(*this);
    }
    // WM_COMMAND for a range of ids: void handler(UINT id).
    MessageMap&& OnCommandRange(UINT first, UINT last, void (T::*fn)(UINT)) && {
        commands_.push_back(Command{first, last, [fn](T& t, UINT id) { (t.*fn)(id); }});
        return std::move(*this);
    }

    bool Dispatch(T& target, UINT message, WPARAM w, LPARAM l, LRESULT& result) const {
        if (message == WM_COMMAND) {
            const UINT id = LOWORD(w);
            for (const Command& c : commands_) {
                if (id >= c.first && id <= c.last) {
                    c.fn(target, id);
                    result = 0;
                    return true;
                }
            }
        }
        for (const Entry& e : entries_)
            if (e.message == message && e.fn(target, w, l, result)) return true;
        return false;
    }

  private:
    struct Entry {
        UINT message;
        Handler fn;
    };
    struct Command {
        UINT first;
        UINT last;
        std::function<void(T&, UINT)> fn;
    };
    void Add(UINT message, Handler fn) { entries_.push_back(Entry{message, std::move(fn)}); }
    std::vector<Entry> entries_;
    std::vector<Command> commands_;
};

} // namespace win

#define WIN_DECLARE_MESSAGE_MAP()                                                                            \
  protected:                                                                                                 \
    bool OnMessageMap(::win::UINT message, ::win::WPARAM wParam, ::win::LPARAM lParam,                       \
                      ::win::LRESULT& result) override;

#define WIN_BEGIN_MESSAGE_MAP(Class, Base)                                                                   \
    bool Class::OnMessageMap(::win::UINT message, ::win::WPARAM wParam, ::win::LPARAM lParam,                \
                             ::win::LRESULT& result) {                                                       \
        using BaseClass_ = Base;                                                                             \
        static const ::win::MessageMap<Class> map_ = ::win::MessageMap<Class>()

#define WIN_END_MESSAGE_MAP()                                                                                \
    ;                                                                                                        \
    if (map_.Dispatch(*this, message, wParam, lParam, result)) return true;                                  \
    return BaseClass_::OnMessageMap(message, wParam, lParam, result);                                        \
    }
