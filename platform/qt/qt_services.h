#pragma once
// The platform seams on Qt: the event pump over QCoreApplication::processEvents and message boxes.
// Ending the process needs nothing of Qt: the headless default serves.
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/clock.h"
#include "platform/event_pump.h"

class QWidget;

class QKeyEvent;

namespace platform {

class QtEventPump final : public EventPump {
 public:
  void processPending() override;
  void waitWhile(const bool& flag) override;
  void waitForEvents(std::chrono::milliseconds limit) override;
  void post(std::function<void()> fn) override;
  void beginKeyAnswer() override;
  void endKeyAnswer() override;

  // The key queue, for the application object. Before an event is delivered: a key from the user
  // that comes while a key's answer is waited for (or behind keys held back already) is kept, for a
  // press `onKeyHeldBack` is told (it cuts the speech, as the key would), and true says the event is
  // taken.
  // A key from the user is one the window system delivers to a window, or one a screen reader's bridge
  // hands on to it after asking the screen reader (Qt's AT-SPI bridge posts a copy, not spontaneous);
  // not one this queue hands on itself.
  bool holdBackKey(QObject* receiver, QEvent* event);
  // After an event is delivered: the keys held back go on, in their order, once no key's answer is
  // waited for.
  void deliverHeldKeys();
  void onKeyHeldBack(std::function<void()> cut) { m_onKeyHeldBack = std::move(cut); }
  // The application object tells each event's delivery, from its beginning to its end (deliveries
  // nest: an event's handler may run a loop). A screen reader's bridge takes every key press the
  // window system gives and hands a copy on once the screen reader has let it pass, some milliseconds
  // later; a key's shortcut runs at once, before the bridge. So a press handed on after a shortcut has
  // run came late: Alt of Alt+P reaches the menu that P has opened and speaks.
  void beginDelivery(QObject* receiver, QEvent* event);
  void endDelivery();
  // Whether the event being delivered now, innermost, is a key press that came late: what is being
  // said answers a newer key, and this one cuts nothing. Only its handler's own first answer: once a
  // loop has run inside it, no longer.
  bool deliveringLateKey() const;
  // Sleeps for `duration` while the events run, except the keys: those the window system delivers
  // meanwhile are held back and go on, in their order, once it is over (see QtClock).
  void sleepKeepingKeys(std::chrono::milliseconds duration);

  // How deep event loops are nested now: Qt's own (modal windows, the main loop) and the waits of
  // this pump. Every event delivered notes it (noteNesting); the deepest seen is kept, so that a test
  // can bound how far keys can drive the program into itself.
  int nesting() const;
  void noteNesting();
  int deepestNesting() const { return m_deepest; }

 private:
  struct HeldKey {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
    bool late = false;
  };
  // A press the window system gave, which a screen reader's bridge may hand on again later.
  struct SeenPress {
    int key;
    quint32 scanCode;
    std::uint64_t shortcutsRun;  // m_shortcutsRun as it came
    std::chrono::steady_clock::time_point at;
  };
  static constexpr std::chrono::seconds kBridgeDelayBound{2};
  struct Delivery {
    const QEvent* event;
    bool lateKey;
    int nesting;  // nesting() as it began
  };
  bool pressCameLate(QObject* receiver, const QKeyEvent& key);
  // The held key being handed on now as `event`, or null.
  const HeldKey* handingOn(const QEvent* event) const;
  bool waitingForKeyAnswer() const;
  bool sleepingHere() const;
  bool keysWait() const { return waitingForKeyAnswer() || sleepingHere(); }

  // All on the UI thread.
  std::vector<int> m_waitLoopLevels;  // Qt's loop level at each waitWhile under way
  std::vector<int> m_keyAnswers;      // the nesting at each key answer under way
  std::vector<int> m_sleeps;          // the nesting at each sleep under way
  std::deque<HeldKey> m_heldKeys;
  int m_deliveringAt = -1;  // the nesting at which held keys are being handed on, or -1
  std::vector<const HeldKey*> m_handingOn;  // held keys being handed on now, innermost last
  std::uint64_t m_shortcutsRun = 0;         // shortcuts run so far (QEvent::Shortcut)
  std::deque<SeenPress> m_pressesSeen;      // oldest first
  std::vector<Delivery> m_deliveries;       // events being delivered, innermost last
  std::function<void()> m_onKeyHeldBack;
  int m_deepest = 0;
};

// The program's clock: `base`'s time, and a sleep that runs what is no user input (see Clock::sleepFor
// and QtEventPump::sleepKeepingKeys).
class QtClock final : public Clock {
 public:
  // `base` and `pump` outlive this clock.
  QtClock(Clock& base, QtEventPump& pump) : m_base(base), m_pump(pump) {}
  std::chrono::steady_clock::time_point now() override { return m_base.now(); }
  void sleepFor(std::chrono::milliseconds duration) override;
  TimeOfDay localTime() override { return m_base.localTime(); }
  std::uint64_t randomSeed() override { return m_base.randomSeed(); }

 private:
  Clock& m_base;
  QtEventPump& m_pump;
};

class QtAlerts final : public Alerts {
 public:
  // `parent` owns the boxes; may be null.
  explicit QtAlerts(QWidget* parent = nullptr) : m_parent(parent) {}
  void setParent(QWidget* parent) { m_parent = parent; }
  // How a box is heard: `say` gets its text as it opens (and must not wait for the speech), `silence`
  // is called as it closes.
  void setVoice(std::function<void(std::string_view)> say, std::function<void()> silence) {
    m_say = std::move(say);
    m_silence = std::move(silence);
  }
  void showError(std::string_view cp1250_text) override;
  void showMessage(std::string_view cp1250_text) override;
  // Until the voice can speak (start-up, before the engines exist), a box is written to standard
  // error at once and kept; `showHeld` shows the kept boxes in their order, each heard as it opens,
  // and from then on every box shows at once.
  void holdUntilVoiceIsReady() { m_holding = true; }
  void showHeld();

 private:
  struct HeldBox {
    int icon;
    std::string text;
  };
  void show(int icon, std::string_view cp1250_text);
  void showBox(int icon, std::string_view cp1250_text);

  QWidget* m_parent;
  bool m_holding = false;
  std::vector<HeldBox> m_held;
  std::function<void(std::string_view)> m_say;
  std::function<void()> m_silence;
};

// A caption as it is spoken and named to screen readers: without its access-key marks, "&&" standing
// for one "&".
QString WithoutAccessMarks(const QString& caption);
// The same, as the speech engines get it (Windows-1250).
std::string SpokenCaption(const QString& caption);

// UTF-8 edge helpers for widgets.
QString ToQString(std::string_view cp1250_text);
std::string FromQString(const QString& text);

}  // namespace platform
