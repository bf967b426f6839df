/*
 * Lets the user choose a voice and its pitch, speed and volume, and hear each change as it is
 * made. The list records a choice in the shared SpeechState, and slider moves go to the opened
 * voice as text tags. VoicesubmenuClick drives the whole visit: it loads the saved voice, runs the
 * dialog, then saves and loads again if the user accepts. Loading has a fixed order, first the
 * voice and then its slider values. SpokenWindow with VoiceWindowRules does the talking while the
 * dialog is open.
 */
#include "speech/voice_window.h"

#include <algorithm>
#include <memory>

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "platform/cp1250.h"
#include "platform/qt/guard.h"
#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "speech/spoken_window.h"

namespace speech {

using resources::TextId;
namespace {

using resources::LocalString;

std::string Cp(const QString& text) { return platform::FromQString(text); }

// The voice window's rules: as it opens, its caption, then the voice list with the voice in it; every
// text said waits for its end, after the engine's audio has been reset (what the last change was
// still saying is of no use once the next one is made).
class VoiceWindowRules final : public WindowRules {
 public:
  explicit VoiceWindowRules(TForm4& window) : m_window(window) {}

  // The focus is ignored: the voice list is named whichever control has it. Two texts instead of
  // one let a key pressed during the caption skip the list. sayNow calls this even for an opening
  // that was cut, so the flag is set either way, and done clears it.
  std::vector<std::string> opening(const QWidget&, const QWidget*) override {
    m_window.VoiceDialogShown = true;
    return {LocalString(TextId::VoiceCaption), control(*m_window.voicelist)};
  }
  void say(std::string_view text) override {
    if (m_window.isActiveWindow() && State().central) State().central->AudioReset();
    SpeakAndWait(text);
  }

 private:
  TForm4& m_window;
};

QSlider* TrackBar(QWidget* parent, const char* name) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(name);
  bar->setRange(0, 10);
  bar->setTickPosition(QSlider::TicksBelow);
  bar->setTickInterval(1);
  bar->setEnabled(false);
  return bar;
}

}  // namespace

TForm4::TForm4(VoiceStore& store, QWidget* parent) : QDialog(parent), m_store(store) {
  setObjectName("TForm4");
  voicelist = new QListWidget(this);
  voicelist->setObjectName("voicelist");
  pitchtb = TrackBar(this, "pitchtb");
  speedtb = TrackBar(this, "speedtb");
  volumetb = TrackBar(this, "volumetb");
  voicestatic = new QLabel(this);
  pitchstatic = new QLabel(this);
  speedstatic = new QLabel(this);
  volumestatic = new QLabel(this);
  vyberhlasbitbtn = new QPushButton(this);
  closebitbtn = new QPushButton(this);
  vyberhlasbitbtn->setDefault(true);
  voicestatic->setBuddy(voicelist);
  pitchstatic->setBuddy(pitchtb);
  speedstatic->setBuddy(speedtb);
  volumestatic->setBuddy(volumetb);
  for (QWidget* w : {static_cast<QWidget*>(pitchstatic), static_cast<QWidget*>(speedstatic), static_cast<QWidget*>(volumestatic)}) {
    w->setEnabled(false);
  }
  auto* layout = new QGridLayout(this);
  layout->addWidget(voicestatic, 0, 0);
  layout->addWidget(voicelist, 1, 0, 1, 2);
  layout->addWidget(pitchstatic, 2, 0);
  layout->addWidget(pitchtb, 2, 1);
  layout->addWidget(speedstatic, 3, 0);
  layout->addWidget(speedtb, 3, 1);
  layout->addWidget(volumestatic, 4, 0);
  layout->addWidget(volumetb, 4, 1);
  layout->addWidget(vyberhlasbitbtn, 5, 0);
  layout->addWidget(closebitbtn, 5, 1);
  setTabOrder(voicelist, pitchtb);
  setTabOrder(pitchtb, speedtb);
  setTabOrder(speedtb, volumetb);
  setTabOrder(volumetb, vyberhlasbitbtn);
  setTabOrder(vyberhlasbitbtn, closebitbtn);

  connect(voicelist, &QListWidget::currentRowChanged, this, [this] { voicelistClick(); });
  // valueChanged also fires when code moves the slider, which is how LoadVoiceSettings gets saved
  // values to the engine. It does not fire when the value stays the same.
  connect(pitchtb, &QSlider::valueChanged, this, [this] { trackBarChange(pitchtb, "\\Pit=", 1); });
  connect(speedtb, &QSlider::valueChanged, this, [this] { trackBarChange(speedtb, "\\Spd=", 1); });
  connect(volumetb, &QSlider::valueChanged, this, [this] { trackBarChange(volumetb, "\\Vol=", 256); });
  connect(vyberhlasbitbtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(closebitbtn, &QPushButton::clicked, this, &QDialog::reject);

  // The speech service is optional: when it cannot be reached the user hears why, and the
  // voice-mode engine's voices are still listed.
  platform::RunGuarded([] { ConnectSapi5(); });
  CreateNotifySink();
  State().parameterView = this;
  setWindowTitle(platform::ToQString(LocalString(TextId::VoiceCaption)));
  voicestatic->setText(platform::ToQString(LocalString(TextId::VoicesLabel)));
  pitchstatic->setText(platform::ToQString(LocalString(TextId::PitchLabel)));
  speedstatic->setText(platform::ToQString(LocalString(TextId::SpeedLabel)));
  volumestatic->setText(platform::ToQString(LocalString(TextId::VolumeLabel)));
  vyberhlasbitbtn->setText(platform::ToQString(LocalString(TextId::ChooseVoiceButton)));
  closebitbtn->setText(platform::ToQString(LocalString(TextId::CloseButton)));
  // Copied from the label texts, so those must be set first. ControlName takes the accessible name
  // before it looks for a label.
  for (QWidget* w : std::initializer_list<QWidget*>{voicelist, pitchtb, speedtb, volumetb}) {
    w->setAccessibleName(platform::WithoutAccessMarks(w == voicelist ? voicestatic->text()
                                                      : w == pitchtb ? pitchstatic->text()
                                                      : w == speedtb ? speedstatic->text()
                                                                     : volumestatic->text()));
  }
  m_store.readVoiceAllowed();
  if (State().VoiceAllowed) FillVoiceList();
  // Comes last because the watcher follows only controls that exist by now. The window owns it,
  // and it owns the rules, so their reference to the window needs no care.
  new SpokenWindow(*this, std::make_unique<VoiceWindowRules>(*this));
}

TForm4::~TForm4() {
  // Another window may have registered itself since; its registration is left alone.
  if (State().parameterView == this) State().parameterView = nullptr;
}

bool TForm4::windowActive() const { return isVisible() && isActiveWindow(); }

void TForm4::FillVoiceList() {
  if (!State().enumerator) return;
  const QSignalBlocker quiet(voicelist);  // the click runs once, below, as the window's own choice
  voicelist->clear();
  m_modes = State().enumerator->EnumerateModes();
  const std::optional<VoiceMode> default_mode = DefaultVoiceMode();
  int chosen = 0;
  for (std::size_t i = 0; i < m_modes.size(); ++i) {
    voicelist->addItem(platform::ToQString(m_modes[i].name));
    if (default_mode && m_modes[i].name == default_mode->name && chosen == 0) chosen = static_cast<int>(i);
  }
  if (m_modes.empty()) return;
  voicelist->setCurrentRow(chosen);
  voicelistClick();
}

void TForm4::voicelistClick() {
  SpeechState& state = State();
  if (!state.enumerator) return;
  if (windowActive() && state.central) state.central->AudioReset();
  const int row = voicelist->currentRow();
  if (row >= 0) {
    // The enumerator is asked again, as the list may be older than the engine's own order.
    m_modes = state.enumerator->EnumerateModes();
    // The row is applied to the fresh enumeration, which may be shorter than the list shown; a row
    // past its end leaves the earlier choice in place. This only records the choice, and
    // LoadVoiceSettings calls SelectVoiceMode after it.
    if (row < static_cast<int>(m_modes.size())) state.ChosenMode = m_modes[static_cast<std::size_t>(row)];
  }
}

void TForm4::SetUpTrackBar(VoiceAttribute attribute, std::uint32_t current, std::uint32_t minimum,
                           std::uint32_t maximum) {
  if (attribute == VoiceAttribute::Volume) {
    // The slider holds bits 8 to 15 of the engine's volume, and trackBarChange multiplies by 256
    // to go back. A volume of 51328 (0xC880) shows as 200 and is sent as 51200 (0xC800); the low
    // byte is lost.
    volumetb->setMaximum(static_cast<int>((maximum >> 8) & 0xFF));
    volumetb->setMinimum(static_cast<int>((minimum >> 8) & 0xFF));
    volumetb->setValue(static_cast<int>((current >> 8) & 0xFF));
    return;
  }
  QSlider* bar = attribute == VoiceAttribute::Speed ? speedtb : pitchtb;
  // The engine's ranges fit an int slider; the tick spacing is a tenth of the range.
  bar->setMaximum(static_cast<int>(std::min<std::uint32_t>(maximum, INT32_MAX)));
  bar->setMinimum(static_cast<int>(std::min<std::uint32_t>(minimum, INT32_MAX)));
  // The value follows the range because a slider clamps it: 150 set while the range was still 0 to
  // 10 would become 10.
  bar->setValue(static_cast<int>(std::min<std::uint32_t>(current, INT32_MAX)));
  // A range of 50 to 350 gives a tick every 30; a range narrower than 10 would divide to 0, so 1
  // is the least.
  bar->setTickInterval(std::max(1, static_cast<int>((maximum - minimum) / 10)));
}

void TForm4::EnableTrackBars() {
  for (QWidget* w : std::initializer_list<QWidget*>{pitchtb, speedtb, volumetb, pitchstatic, speedstatic, volumestatic}) {
    w->setEnabled(true);
  }
}

void TForm4::trackBarChange(QSlider* bar, const char* tag, int multiplier) {
  SpeechState& state = State();
  if (state.central) {
    state.central->AudioReset();
    state.central->Inject(std::string(tag) + std::to_string(static_cast<long long>(bar->value()) * multiplier) + "\\");
  }
}

void TForm4::done(int result) {
  // Accepting and rejecting both end here, so the flag falls however the dialog is closed.
  VoiceDialogShown = false;
  QDialog::done(result);
}

void TForm4::SaveVoiceSettings() {
  if (!voicelist->currentItem()) return;
  // The order is that of SavedVoice's fields: pitch before speed. Swapping them would still
  // compile. Volume is stored as the slider shows it, not multiplied by 256.
  m_store.write({Cp(voicelist->currentItem()->text()), pitchtb->value(), speedtb->value(), volumetb->value()});
}

void TForm4::LoadVoiceSettings() {
  if (!State().VoiceAllowed) return;
  const std::string person = m_store.readPerson();
  if (person.empty()) return;
  int found = -1;
  for (int i = 0; i < voicelist->count(); ++i) {
    if (platform::SameIgnoringCase(Cp(voicelist->item(i)->text()), person)) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    // An update of the engine may rename a voice: the voice in the list (the default one until the
    // user picks another) speaks instead, the user is told once, and the file keeps the saved name.
    if (voicelist->count() == 0) return;
    if (m_missingVoiceSaid != person) {
      // Remembering the name keeps a later load from repeating the message; a different missing
      // name is reported again.
      m_missingVoiceSaid = person;
      platform::TheAlerts().showMessage(LocalString(TextId::CannotFindVoice) + " " + person);
    }
    found = std::max(voicelist->currentRow(), 0);
  }
  {
    // Keeps currentRowChanged from running voicelistClick here. The call below runs it exactly
    // once, even when the row was already current.
    const QSignalBlocker quiet(voicelist);
    voicelist->setCurrentRow(found);
  }
  voicelistClick();
  // voicelistClick has to come first, as it puts the row's voice into ChosenMode.
  SelectVoiceMode();
  const SavedVoice saved = m_store.readParameters();
  // Saved values are restored last because SetUpTrackBar replaces both range and value. Each is
  // clamped to the slider's range, and a changed one is sent on by trackBarChange.
  pitchtb->setValue(static_cast<int>(saved.pitch));
  speedtb->setValue(static_cast<int>(saved.speed));
  volumetb->setValue(static_cast<int>(saved.volume));
}

void TForm4::VoicesubmenuClick(const std::string& main_title) {
  if (!State().VoiceAllowed) {
    platform::TheAlerts().showMessage(LocalString(TextId::VoiceNotAllowed));
    return;
  }
  // The voice the user saved is loaded below; only when none is saved yet are the chosen voice's
  // values saved first.
  if (!State().SpeechReady && m_store.readPerson().empty()) {
    // With nothing saved, LoadVoiceSettings would return at the empty name; saving the current row
    // first gives it something to load.
    SelectVoiceMode();
    SaveVoiceSettings();
  }
  LoadVoiceSettings();
  voicelist->setFocus();
  if (exec() == QDialog::Accepted) {
    SaveVoiceSettings();
    // Loading again selects the accepted voice and applies its values before the confirmation is
    // spoken, so the list choice takes effect without a restart.
    LoadVoiceSettings();
    SpeakAndWait(LocalString(TextId::VoiceSelected));
  } else {
    SpeakAndWait(main_title);
  }
}

}  // namespace speech
