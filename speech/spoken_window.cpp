#include "speech/spoken_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTimer>

#include <utility>

#include "platform/qt/guard.h"
#include "platform/qt/qt_services.h"
#include "resources/host_texts.h"
#include "speech/speech_layer.h"

namespace speech {

namespace {

using resources::HostText;
using resources::HostTextId;

std::string Cp(const QString& text) { return platform::FromQString(text); }

// An empty part is skipped together with its space, so callers can pass a missing value as an
// empty string: {"Speed", "", "unavailable"} gives "Speed unavailable".
std::string Joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

// The label whose buddy `control` is, within its window.
const QLabel* NamingLabel(const QWidget& control) {
  const QWidget* window = control.window();
  for (const QLabel* label : window->findChildren<QLabel*>()) {
    if (label->buddy() == &control) return label;
  }
  return nullptr;
}

// The first source with text wins: a button's caption, then the accessible name, then the buddy
// label. A button without text falls through to the other two; with none of them the name is
// empty.
std::string ControlName(const QWidget& control) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control); button && !button->text().isEmpty()) {
    return platform::SpokenCaption(button->text());
  }
  if (!control.accessibleName().isEmpty()) return platform::SpokenCaption(control.accessibleName());
  if (const QLabel* label = NamingLabel(control)) return platform::SpokenCaption(label->text());
  return {};
}

}  // namespace

std::string SpokenValue(const QWidget& control) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
    if (!button->isCheckable()) return {};
    return HostText(button->isChecked() ? HostTextId::Checked : HostTextId::NotChecked);
  }
  if (const auto* slider = qobject_cast<const QAbstractSlider*>(&control)) return std::to_string(slider->value());
  if (const auto* combo = qobject_cast<const QComboBox*>(&control)) return Cp(combo->currentText());
  if (const auto* line = qobject_cast<const QLineEdit*>(&control)) return Cp(line->text());
  if (const auto* view = qobject_cast<const QAbstractItemView*>(&control)) {
    return view->currentIndex().isValid() ? Cp(view->currentIndex().data().toString()) : std::string();
  }
  return {};
}

std::string SpokenControl(const QWidget& control) {
  return Joined({ControlName(control), SpokenValue(control),
                 control.isEnabled() ? std::string() : HostText(HostTextId::Unavailable)});
}

std::vector<std::string> WindowRules::opening(const QWidget& window, const QWidget* focus) {
  std::string text = Cp(window.windowTitle());
  // The window's plain texts, as a sighted user reads them before the controls.
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    // A label with a buddy names its control and could be heard twice, so it is left out here.
    if (label->isVisible() && !label->buddy() && !label->text().isEmpty()) {
      text = Joined({text, platform::SpokenCaption(label->text())});
    }
  }
  // The default say cuts what is being said, so a second text would silence the first; everything
  // goes into one.
  return {Joined({text, focus ? control(*focus) : std::string()})};
}

bool WindowRules::saysFocus(const QWidget&, int) { return true; }

std::string WindowRules::control(const QWidget& control) { return SpokenControl(control); }

std::string WindowRules::value(const QWidget& control) { return SpokenValue(control); }

void WindowRules::say(std::string_view text) { SpeakOver(text); }

bool WindowRules::keysCutSpeech() const { return true; }

std::string WindowRules::keys(const QWidget& window) {
  using resources::HostTextId;
  static const std::pair<const char*, HostTextId> kWindows[] = {
      {"TForm1", HostTextId::KeysOfMainWindow}, {"TForm2", HostTextId::KeysOfInputLine},
      {"TForm3", HostTextId::KeysOfEnvironment}, {"TForm4", HostTextId::KeysOfVoice},
      {"TForm5", HostTextId::KeysOfSounds},      {"TForm6", HostTextId::KeysOfReview},
      {"TAboutbox", HostTextId::KeysOfAbout},
  };
  for (const auto& [name, text] : kWindows) {
    if (window.objectName() == QLatin1String(name)) return resources::HostText(text);
  }
  return resources::HostText(HostTextId::KeysOfAnyWindow);
}

namespace {
// UI thread only.
unsigned g_departures = 0;
}  // namespace

void NoteKeysLeftTheApplication() { ++g_departures; }

// Controls are collected once, here, so create the watcher after they all exist: one added later
// gets neither the filter nor a change signal. The window owns the watcher.
SpokenWindow::SpokenWindow(QWidget& window, std::unique_ptr<WindowRules> rules)
    : QObject(&window), m_window(&window), m_rules(std::move(rules)) {
  window.installEventFilter(this);
  for (QWidget* control : window.findChildren<QWidget*>()) {
    control->installEventFilter(this);
    // Only the control in focus speaks of its changes; a slider moved by code, or a radio button
    // cleared by its neighbour, stays silent.
    const auto changed = [this, control] {
      if (control->hasFocus()) sayLater(Pending::Value);
    };
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
      connect(slider, &QAbstractSlider::valueChanged, this, changed);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      connect(button, &QAbstractButton::toggled, this, changed);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      connect(combo, &QComboBox::currentIndexChanged, this, changed);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(control); view && view->selectionModel()) {
      connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
    }
  }
}

bool SpokenWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      if (watched == m_window) {
        m_waitingForActivation = true;
        m_departuresSeen = g_departures;
        if (m_window->isActiveWindow()) sayLater(Pending::Opening);
      }
      break;
    case QEvent::WindowActivate:
      if (watched != m_window) break;
      // Opened and now with the keys, or back with them from another application.
      if (m_waitingForActivation || m_departuresSeen != g_departures) sayLater(Pending::Opening);
      m_departuresSeen = g_departures;
      break;
    case QEvent::Hide:
      if (watched == m_window) m_waitingForActivation = false;
      break;
    case QEvent::FocusIn:
      // Until the window has the keys, its opening says the control in focus.
      if (watched != m_window && !m_waitingForActivation &&
          m_rules->saysFocus(static_cast<QWidget&>(*watched), static_cast<QFocusEvent*>(event)->reason())) {
        sayLater(Pending::Control);
      }
      break;
    case QEvent::KeyPress:
      ++m_keysPressed;
      if (m_pending == Pending::Opening) m_openingCut = true;
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 && m_window) {
        // The window's keys, over whatever was being said; F1 does nothing else here.
        m_rules->say(m_rules->keys(*m_window));
        return true;
      }
      if (m_rules->keysCutSpeech()) StopEverySpeech();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// Requests merge by the order of the enum, from Value through Control to Opening. When one key
// moves to a radio button and checks it, Control outranks Value in either order, and its text
// includes the state anyway.
void SpokenWindow::sayLater(Pending what) {
  if (what == Pending::Opening) {
    m_waitingForActivation = false;
    m_openingCut = false;
  } else if (m_pending == Pending::Opening && what > m_afterOpening) {
    // The opening stays the pending reason; this one is kept aside and used only if a key cuts the
    // opening.
    m_afterOpening = what;
  }
  // Must be read before m_pending changes: anything pending means that a timer is already on its
  // way.
  const bool scheduled = m_pending != Pending::Nothing;
  if (what > m_pending) m_pending = what;
  if (!scheduled) QTimer::singleShot(0, this, platform::Guarded([this] { sayNow(); }));
}

// The pending state is copied and cleared before anything is said, because a say that waits lets
// events in, and those must be able to schedule a call of their own.
void SpokenWindow::sayNow() {
  // No key answer (platform::KeyAnswer) here: a key pressed while a window says itself must reach the
  // window at once, so that the rest of a two-text opening is not said (see m_keysPressed below).
  Pending what = m_pending;
  const Pending after_opening = m_afterOpening;
  const bool opening_cut = m_openingCut;
  m_pending = m_afterOpening = Pending::Nothing;
  m_openingCut = false;
  if (!m_window || !m_window->isVisible()) return;
  QWidget* focus = m_window->focusWidget();
  if (what == Pending::Opening) {
    // The rules always learn that the window opened; a key pressed before it was said cuts it short,
    // and what the key did is said instead.
    const std::vector<std::string> texts = m_rules->opening(*m_window, focus);
    if (!opening_cut) {
      const unsigned keys = m_keysPressed;
      const QPointer<SpokenWindow> alive(this);
      for (const std::string& text : texts) {
        // A rule that waits lets events in: a key may have cut the opening, or the window closed or gone.
        if (!alive || !m_window || !m_window->isVisible() || m_keysPressed != keys) return;
        m_rules->say(text);
      }
      return;
    }
    what = after_opening;
  }
  if (!focus) return;
  if (what == Pending::Control) m_rules->say(m_rules->control(*focus));
  // The value is read only now: a slider that went from 3 to 5 in one step says 5.
  if (what == Pending::Value) m_rules->say(m_rules->value(*focus));
}

namespace {

// One menu's voice: its title as it opens, with the first item the cursor reaches.
class MenuVoice final : public QObject {
 public:
  explicit MenuVoice(QMenu& menu) : QObject(&menu), m_menu(menu) {
    menu.installEventFilter(this);
    connect(&menu, &QMenu::aboutToShow, this, [this] {
      // The title is held back because the first item reached would cut it; sayItem joins both
      // into one text.
      m_titlePending = true;
      // Opened with the mouse, no item is reached at once: the title alone.
      QTimer::singleShot(0, this, [this] {
        if (m_titlePending && m_menu.isVisible() && !m_menu.activeAction()) sayItem(nullptr);
      });
    });
    connect(&menu, &QMenu::hovered, this, [this](QAction* action) { sayItem(action); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) StopEverySpeech();
    return QObject::eventFilter(watched, event);
  }

 private:
  void sayItem(const QAction* action) {
    std::string text = m_titlePending ? platform::SpokenCaption(m_menu.title()) : std::string();
    m_titlePending = false;
    if (action && !action->isSeparator()) {
      // An item may say a word more than its caption shows (what the environment item holds).
      text = Joined({text, platform::SpokenCaption(action->text()), Cp(action->property(kSpokenAlso).toString()),
                     action->isCheckable()
                         ? HostText(action->isChecked() ? HostTextId::Checked : HostTextId::NotChecked)
                         : std::string(),
                     Cp(action->shortcut().toString(QKeySequence::NativeText)),
                     action->isEnabled() ? std::string() : HostText(HostTextId::Unavailable)});
    }
    SpeakOver(text);
  }

  QMenu& m_menu;
  bool m_titlePending = false;
};

}  // namespace

// Covers the menus in the bar at the time of the call. Call it once per bar: a second call would
// attach a second MenuVoice to each menu.
void GiveVoiceToMenus(QMenuBar& bar) {
  for (QAction* action : bar.actions()) {
    if (QMenu* menu = action->menu()) new MenuVoice(*menu);
  }
}

}  // namespace speech
