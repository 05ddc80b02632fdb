// "CD Options...": Stop, Play, Previous, Resume, Next and Pause for the disc, with its total time,
// the current track and the time within the track, refreshed once a second.
#pragma once
#include <cstdint>

#include "audio/CdPlayer.h"
#include "platform/win/dialog.h"

constexpr int kCDOptionsTemplateId = 197;
constexpr int kCDDiscLengthId = 1016;
constexpr int kCDTrackId = 1017;
constexpr int kCDTimeId = 1018;
constexpr int kCDStopId = 1010;
constexpr int kCDPlayId = 1011;
constexpr int kCDPreviousId = 1012;
constexpr int kCDResumeId = 1013;
constexpr int kCDNextId = 1014;
constexpr int kCDPauseId = 1015;
constexpr win::UINT_PTR kCDRefreshTimer = 55;

class CCDOptionsDlg : public win::Dialog {
  public:
    explicit CCDOptionsDlg(win::Window* parent);

    win::BOOL OnInitDialog() override;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    void OnTimer();
    void ShowTrack();
    void ShowTime();
    void ShowDiscLength();

    int32_t lastTrackShown_ = -1;
    int32_t lastDiscLengthShown_ = -1;
    CCDAudio cd_;
    win::UINT_PTR timer_ = 0;
};

void RegisterCDOptionsTemplate();
