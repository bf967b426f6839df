#pragma once
// The voice settings window: the voice list of the voice-mode engine and its pitch, speed and volume,
// every control speaking when it gets the focus, every change heard at once.
#include <QDialog>

#include "speech/speech_layer.h"
#include "speech/voice_store.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

namespace speech {

class TForm4 final : public QDialog, public VoiceParameterView {  // prescribed name
 public:
  // `store` keeps the chosen voice (the settings file).
  explicit TForm4(VoiceStore& store, QWidget* parent = nullptr);  // FormCreate
  ~TForm4() override;

  void FillVoiceList();
  void voicelistClick();
  void SaveVoiceSettings();
  void LoadVoiceSettings();
  // The Settings menu's Voice command; `main_title` is spoken when the window closes without OK.
  void VoicesubmenuClick(const std::string& main_title);

  // The track bars' set-up from a probed parameter.
  void SetUpTrackBar(VoiceAttribute attribute, std::uint32_t current, std::uint32_t minimum,
                     std::uint32_t maximum) override;
  void EnableTrackBars() override;

  QListWidget* voicelist;
  QSlider* pitchtb;
  QSlider* speedtb;
  QSlider* volumetb;
  QLabel* voicestatic;
  QLabel* pitchstatic;
  QLabel* speedstatic;
  QLabel* volumestatic;
  QPushButton* vyberhlasbitbtn;
  QPushButton* closebitbtn;
  bool VoiceDialogShown = false;  // the window has said itself since it was shown

 protected:
  void done(int result) override;  // FormClose

 private:
  void trackBarChange(QSlider* bar, const char* tag, int multiplier);
  bool windowActive() const;
  VoiceStore& m_store;
  std::vector<VoiceMode> m_modes;
  // The saved voice that is not installed, once said; kept in the file until the user picks another.
  std::string m_missingVoiceSaid;
};

}  // namespace speech
