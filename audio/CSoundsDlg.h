// "Enable/Disable Sounds": the effects all on, all off, or one by one. The dialog works on copies;
// the caller stores them (StoreSwitches) only when it ends with OK.
#pragma once
#include <array>
#include <cstdint>

#include "audio/SoundId.h"
#include "platform/win/dialog.h"
#include "shell/state/PreferenceBlock.h"

constexpr int kSoundsTemplateId = 310;
constexpr int kSoundsEnableAllId = 1059; // the radio group: Enable All, Disable All, Use Selections
constexpr int kSoundsDisableAllId = 1060;
constexpr int kSoundsUseSelectionsId = 1061;
// Boxes 1041-1058 follow the mode; these two are always enabled.
constexpr int kSoundsFirstModeBoxId = 1041;
constexpr int kSoundsLastModeBoxId = 1058;
constexpr int kSoundsMessageBoxId = 1062;
constexpr int kSoundsOtherPlayersBoxId = 1063;

struct SoundsDlgBox {
    int controlId;
    SoundId sound;
    const char* text;
};
constexpr size_t kSoundsDlgBoxCount = 20;
// The switches the dialog shows; the entries of ids 1, 3, 6, 8, 10 and 23 have no box.
extern const std::array<SoundsDlgBox, kSoundsDlgBoxCount> kSoundsDlgBoxes;

class CSoundsDlg : public win::Dialog {
  public:
    // Takes copies of SoundEnableTable and SoundEnableMode from `settings`.
    explicit CSoundsDlg(win::Window* parent,
                        const shell::PreferenceBlock& settings = shell::gPreferenceBlock);

    win::BOOL OnInitDialog() override;
    void OnOK() override;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

    // The 20 switches into their SoundEnableTable entries and the mode into SoundEnableMode.
    void StoreSwitches(shell::PreferenceBlock& settings) const;

    uint32_t Mode() const { return mode_; }
    uint32_t Box(size_t i) const { return boxes_[i]; }

  private:
    void EnableModeBoxes(bool on);

    std::array<uint32_t, kSoundsDlgBoxCount> boxes_{};
    uint32_t mode_ = shell::kSoundsAllOn;
};

void RegisterSoundsTemplate();

// The "Sound Options" command without the movie's pause: the dialog, and its choices stored into
// `settings` when it ends with OK. Answers the dialog's result.
win::INT_PTR RunSoundsDialog(win::Window* parent, shell::PreferenceBlock& settings = shell::gPreferenceBlock);
