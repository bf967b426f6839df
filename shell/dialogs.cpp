#include "shell/dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <string>

#include "platform/qt/guard.h"
#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "shell/settings.h"
#include "speech/speech_layer.h"
#include "speech/spoken_window.h"

namespace shell {

using resources::TextId;
namespace {

using resources::LocalString;

QString Text(resources::TextId text) { return platform::ToQString(LocalString(text)); }

// The sounds dialog's rules: what it says waits until the test tone has been heard to its end, so
// that the user judges the new volume by a tone no speech covers.
class SoundsDialogRules final : public speech::WindowRules {
 public:
  explicit SoundsDialogRules(QWidget& window) : m_window(window) {
    m_later.setSingleShot(true);
    m_later.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_later, &QTimer::timeout, &m_later, [this] {
      // A timer may come a little early: the rest is waited out.
      if (waitForTone()) return;
      if (m_window.isVisible()) speech::SpeakOver(m_text);
    });
  }
  void say(std::string_view text) override {
    m_later.stop();
    m_text = std::string(text);
    // A key meanwhile cuts speech, and what it does is said after its own tone: only the newest text waits.
    if (waitForTone()) {
      speech::StopEverySpeech();
      return;
    }
    speech::SpeakOver(m_text);
  }

 private:
  // Starts the wait for the test tone's end when it is still to be heard.
  bool waitForTone() {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(runtime::TonesHeardUntil() - platform::TheClock().now());
    if (left.count() <= 0) return false;
    m_later.start(left);
    return true;
  }

  QWidget& m_window;
  QTimer m_later;
  std::string m_text;
};

}  // namespace

// ---- environment dialog ----

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm3");
  resize(481, 315);
  languagergroup = new QGroupBox(this);
  languageButtons = new QButtonGroup(this);
  okbitbtn = new QPushButton(this);
  cancelbitbtn = new QPushButton(this);
  okbitbtn->setDefault(true);
  auto* group_layout = new QVBoxLayout(languagergroup);
  std::vector<resources::LanguageItem> languages;
  resources::TResourceLocalizer::ListLanguages(languages);
  for (const auto& [name, id] : languages) {
    auto* button = new QRadioButton(platform::ToQString(name), languagergroup);
    button->setAccessibleName(platform::WithoutAccessMarks(button->text()));
    languageButtons->addButton(button, static_cast<int>(m_ids.size()));
    group_layout->addWidget(button);
    m_ids.push_back(id);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(okbitbtn);
  buttons->addWidget(cancelbitbtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(languagergroup);
  layout->addLayout(buttons);
  connect(languageButtons, &QButtonGroup::idClicked, this, [this] { languagergroupClick(); });
  connect(okbitbtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelbitbtn, &QPushButton::clicked, this, &QDialog::reject);

  selectItem(0);  // sets LanguageBase to the first language for the moment
  // A constructor has no guard above it: a failure here is shown and the first language stays.
  // Start-up has already said if the file names no language.
  platform::RunGuarded([] { ReadLanguage(LanguageFallback::Quiet); });
  caption();
  new speech::SpokenWindow(*this);
}

void TForm3::caption() {
  setWindowTitle(Text(TextId::EnvironmentCaption));
  languagergroup->setTitle(Text(TextId::LanguageGroup));
  languagergroup->setAccessibleName(platform::WithoutAccessMarks(Text(TextId::LanguageGroup)));
  okbitbtn->setText(Text(TextId::OkButton));
  cancelbitbtn->setText(Text(TextId::CancelButton));
}

void TForm3::selectItem(int index) {
  // The group keeps its selection within its items: below the first is none, past the last the last.
  if (m_ids.empty()) return;
  index = std::min(index, static_cast<int>(m_ids.size()) - 1);
  const int before = languageButtons->checkedId();
  if (index < 0) {
    if (QAbstractButton* checked = languageButtons->checkedButton()) {
      languageButtons->setExclusive(false);
      checked->setChecked(false);
      languageButtons->setExclusive(true);
    }
    return;
  }
  languageButtons->button(index)->setChecked(true);
  if (index != before) languagergroupClick();
}

void TForm3::languagergroupClick() {
  const int index = languageButtons->checkedId();
  if (index < 0) return;
  resources::LanguageBase = m_ids[static_cast<std::size_t>(index)];
  caption();
}

void TForm3::environmentsubmenuClick() {
  selectItem(resources::LanguageBase / 1000 - 1);
  const int remembered = languageButtons->checkedId();
  languagergroup->setFocus();
  if (exec() != QDialog::Accepted) return;
  WriteLanguage();
  if (languageButtons->checkedId() != remembered) platform::TheAlerts().showMessage(LocalString(TextId::ChangesAfterRestart));
}

// ---- sounds dialog ----

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm5");
  resize(398, 256);
  voicecheckbox = new QCheckBox(this);
  lunirasoundschk = new QCheckBox(this);
  sndvoltrackbar = new QSlider(Qt::Horizontal, this);
  sndvoltrackbar->setRange(0, 100);
  sndvoltrackbar->setSingleStep(1);
  sndvoltrackbar->setPageStep(2);
  sndvoltrackbar->setTickPosition(QSlider::TicksBelow);
  sndvoltrackbar->setTickInterval(1);
  sndvolstatic = new QLabel(this);
  sndvolstatic->setBuddy(sndvoltrackbar);
  okbitbtn = new QPushButton(this);
  cancelbitbtn = new QPushButton(this);
  okbitbtn->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(okbitbtn);
  buttons->addWidget(cancelbitbtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(voicecheckbox);
  layout->addWidget(lunirasoundschk);
  layout->addWidget(sndvoltrackbar);
  layout->addWidget(sndvolstatic);
  layout->addLayout(buttons);
  setTabOrder(voicecheckbox, lunirasoundschk);
  setTabOrder(lunirasoundschk, sndvoltrackbar);
  setTabOrder(sndvoltrackbar, okbitbtn);
  setTabOrder(okbitbtn, cancelbitbtn);
  connect(lunirasoundschk, &QCheckBox::clicked, this, [this] { lunirasoundschkClick(); });
  connect(sndvoltrackbar, &QSlider::valueChanged, this, platform::Guarded([this] { sndvoltrackbarChange(); }));
  connect(okbitbtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelbitbtn, &QPushButton::clicked, this, &QDialog::reject);

  setWindowTitle(Text(TextId::SoundsCaption));
  voicecheckbox->setText(Text(TextId::UseVoiceCheck));
  lunirasoundschk->setText(Text(TextId::LunirasoundsCheck));
  sndvolstatic->setText(Text(TextId::SoundVolumeLabel));
  sndvoltrackbar->setAccessibleName(platform::WithoutAccessMarks(Text(TextId::SoundVolumeLabel)));
  okbitbtn->setText(Text(TextId::OkButton));
  cancelbitbtn->setText(Text(TextId::CancelButton));
  new speech::SpokenWindow(*this, std::make_unique<SoundsDialogRules>(*this));
}

void TForm5::lunirasoundschkClick() { sndvoltrackbar->setEnabled(lunirasoundschk->isChecked()); }

void TForm5::sndvoltrackbarChange() {
  runtime::Machine().SoundVolume = sndvoltrackbar->value() * 100 - 10000;
  if (isVisible() && isActiveWindow()) runtime::PlayTones({1000}, 100, 1);
}

void TForm5::soundssubmenuClick(const std::function<void()>& allow_voice,
                                const std::function<void(bool)>& voice_item_enabled) {
  runtime::MachineState& machine = runtime::Machine();
  speech::SpeechState& speech = speech::State();
  voicecheckbox->setChecked(speech.VoiceAllowed);
  lunirasoundschk->setChecked(machine.SoundsEnabled);
  // Integer division that drops the remainder, as the slider's position; kept within its range.
  sndvoltrackbar->setValue(std::clamp((machine.SoundVolume + 10000) / 100, 0, 100));
  sndvoltrackbar->setEnabled(machine.SoundsEnabled);
  const std::int32_t remembered = machine.SoundVolume;
  voicecheckbox->setFocus();
  if (exec() != QDialog::Accepted) {
    machine.SoundVolume = remembered;
    return;
  }
  if (voicecheckbox->isChecked() && !speech.VoiceAllowed) {
    if (speech::Sapi4Available()) {
      if (allow_voice) allow_voice();
    } else if (!speech.UseSapi5) {
      // Without espeak-ng only the desktop's speech service can speak: turning the voice on is
      // refused unless that is the voice in use.
      voicecheckbox->setChecked(false);
      platform::TheAlerts().showMessage(LocalString(TextId::NoVoicesAvailable));
    }
  }
  speech.VoiceAllowed = voicecheckbox->isChecked();
  if (voice_item_enabled) voice_item_enabled(speech.VoiceAllowed);
  machine.SoundsEnabled = lunirasoundschk->isChecked();
  SaveSettings();
}

// ---- about box ----

TAboutbox::TAboutbox(QWidget* parent) : QDialog(parent) {
  setObjectName("TAboutbox");
  setFixedSize(298, 213);
  ProductName = new QLabel(this);
  Version = new QLabel(this);
  Copyright = new QLabel(this);
  Comments = new QLabel(this);
  Comments->setWordWrap(true);
  OKButton = new QPushButton(this);
  OKButton->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  for (QWidget* w : std::initializer_list<QWidget*>{ProductName, Version, Copyright, Comments, OKButton}) {
    layout->addWidget(w);
  }
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  setWindowTitle(Text(TextId::AboutCaption));
  ProductName->setText(Text(TextId::ProductName));
  Version->setText(platform::ToQString(LocalString(TextId::VersionWord) + " " LUNIRA_VERSION));
  Copyright->setText(QString::fromUtf8("Copyright \xC2\xA9 2026 the Lunira host developers"));
  OKButton->setText(Text(TextId::OkButton));
  new speech::SpokenWindow(*this);
}

}  // namespace shell
