// "Synchronizing Piece Positions": runs the requester of a player who joined a running game and
// shows how many piece records arrived. IDOK when FINISHEDSYNC arrived; IDCANCEL on "Abort" or a
// lost session.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "net/session/SessionWindows.h"
#include "platform/win/dialog.h"

constexpr int kSyncTemplateId = 322;
constexpr int kSyncProgressBarId = 1125;
constexpr int kSyncStatusTextId = 1168;
constexpr int kSyncUpdateButtonId = 1170; // hidden: the command of a display update

// Registers the template (once).
void RegisterSyncTemplate();

class CSyncDlg : public win::Dialog, public net::SessionWindow {
  public:
    explicit CSyncDlg(win::Window* parent = nullptr);
    ~CSyncDlg() override;

    win::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // SessionWindow: any thread.
    void PostCommand(uint32_t id) override;
    void AddReceived(uint32_t count) override { receivedRecords += int32_t(count); }

    // The status text shown by the next update (any thread).
    void SetStatusText(const std::string& text);
    std::string StatusText() const;

    std::atomic<int32_t> receivedRecords{0};

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    void UpdateDisplay();
    void StopRequester();
    mutable std::mutex textMutex_;
    std::string statusText_;
    bool registered_ = false;
};
