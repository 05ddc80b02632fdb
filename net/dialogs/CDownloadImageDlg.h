// "Downloading Image": shows the progress of the picture download and runs the downloader. IDOK
// once the picture was written to the downloaded picture file (whose name it put into the
// puzzle state's picture path when it opened); IDCANCEL on "Abort", when the file could not be
// written (after the message "Failed to write Image to disk") or when the session was lost.
#pragma once
#include <atomic>
#include <cstdint>

#include "net/session/SessionWindows.h"
#include "platform/win/dialog.h"

constexpr int kDownloadImageTemplateId = 321;
constexpr int kDownloadProgressBarId = 1121;
constexpr int kDownloadStatusTextId = 1122;
constexpr int kDownloadEstimateTextId = 1123;
constexpr int kDownloadUpdateButtonId = 1124; // hidden: the command of a progress update

// Registers the template (once).
void RegisterDownloadImageTemplate();

class CDownloadImageDlg : public win::Dialog, public net::SessionWindow {
  public:
    // parent: the view, which also owns the failure message.
    explicit CDownloadImageDlg(win::Window* parent = nullptr);
    ~CDownloadImageDlg() override;

    win::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // SessionWindow: any thread.
    void PostCommand(uint32_t id) override;
    void AddReceived(uint32_t count) override { receivedBytes += count; }

    std::atomic<uint32_t> receivedBytes{0};
    uint32_t startTick = 0;

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    void UpdateProgress();
    void StopDownload();
    win::Window* view_;
    bool registered_ = false;
};

// The received-byte count at the last progress update (0 at start, kept across downloads).
extern uint32_t DownloadBytesAtLastUpdate;
