// Tooltips: texts registered per tool window, shown by the native front end once the pointer rests over
// a tool, hidden when it leaves or a button is pressed. The owner relays its input messages.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/window.h"

namespace win {

constexpr DWORD TTS_ALWAYSTIP = 0x01;

class ToolTipCtrl : public Window {
  public:
    static constexpr UINT kDelay = 500; // ms at rest before the tip shows

    BOOL Create(Window* owner, DWORD style = TTS_ALWAYSTIP);
    void AddTool(Window* tool, std::string_view text);
    void RemoveTool(Window* tool);
    // Call with every input message of the tools (PreTranslateMessage does it for its window).
    void RelayEvent(const MSG& msg);
    const std::string& ShownText() const { return shown_; }

  protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Hide();
    struct Tool {
        Window* window;
        std::string text;
    };
    std::vector<Tool> tools_;
    Window* hover_ = nullptr;
    POINT hoverAt_{};
    DWORD restSince_ = 0;
    std::string shown_;
};

} // namespace win
