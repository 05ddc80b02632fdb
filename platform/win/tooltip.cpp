/*
 * Tracks which registered tool the pointer rests on and asks the native front end to show its text
 * after kDelay. RelayEvent takes in mouse moves, which restart the rest time; the 100 ms timer
 * does the waiting, because a resting pointer sends no messages. Hide resets hover_, shown_ and
 * timer 1 together.
 */
#include "platform/win/tooltip.h"

#include <algorithm>

#include "platform/win/native_ui.h"
#include "platform/win/tick.h"

namespace win {

BOOL ToolTipCtrl::Create(Window* owner, DWORD style) {
    // A hidden pop-up: it only needs a window for its timer.
    return Window::Create("", WS_POPUP | style, RECT{0, 0, 0, 0}, owner);
}

void ToolTipCtrl::AddTool(Window* tool, std::string_view text) {
    // Removing first keeps one entry per window, so a second call replaces the text and takes down
    // a tip already showing for that tool.
    RemoveTool(tool);
    tools_.push_back(Tool{tool, std::string(text)});
}

void ToolTipCtrl::RemoveTool(Window* tool) {
    tools_.erase(
        std::remove_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.window == tool; }),
        tools_.end());
    if (hover_ == tool) Hide();
}

void ToolTipCtrl::Hide() {
    hover_ = nullptr;
    if (!shown_.empty()) {
        shown_.clear();
        GetNativeUi().HideToolTip();
    }
    if (IsWindow()) KillTimer(1);
}

void ToolTipCtrl::RelayEvent(const MSG& msg) {
    if (!IsWindow()) return;
    switch (msg.message) {
    case WM_MOUSEMOVE: {
        Window* over = nullptr;
        for (const Tool& t : tools_)
            if (t.window == msg.hwnd && win::IsWindow(t.window)) over = t.window;
        // A move message at an unchanged position does not restart the delay.
        if (over != hover_ || !(msg.pt == hoverAt_)) {
            if (over != hover_ && !shown_.empty()) Hide();
            hover_ = over;
            hoverAt_ = msg.pt;
            restSince_ = GetTickCount();
            if (hover_) SetTimer(1, 100);
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCMOUSEMOVE:
    case WM_KEYDOWN:
        Hide();
        break;
    default:
        break;
    }
}

LRESULT ToolTipCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == 1) {
        if (!hover_ || !win::IsWindow(hover_)) {
            Hide();
            return 0;
        }
        POINT cursor;
        GetCursorPos(&cursor);
        // The pointer may have left without a move being relayed, so the timer checks again.
        if (WindowFromPoint(cursor) != hover_) {
            Hide();
            return 0;
        }
        if (shown_.empty() && TicksBetween(restSince_, GetTickCount()) >= kDelay) {
            for (const Tool& t : tools_)
                if (t.window == hover_) shown_ = t.text;
            if (!shown_.empty()) GetNativeUi().ShowToolTip(shown_, POINT{cursor.x + 12, cursor.y + 20});
        }
        return 0;
    }
    return Window::DefWindowProc(message, wParam, lParam);
}

} // namespace win
