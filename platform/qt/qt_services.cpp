#include "platform/qt/qt_services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <cstdio>

#include "platform/cp1250.h"

namespace platform {

void QtEventPump::processPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::waitWhile(const bool& flag) {
  m_waitLoopLevels.push_back(QThread::currentThread()->loopLevel());
  struct Left {
    std::vector<int>& levels;
    ~Left() { levels.pop_back(); }
  } left{m_waitLoopLevels};
  noteNesting();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  while (flag) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

int QtEventPump::nesting() const {
  return QThread::currentThread()->loopLevel() + static_cast<int>(m_waitLoopLevels.size());
}

void QtEventPump::noteNesting() { m_deepest = std::max(m_deepest, nesting()); }

void QtEventPump::beginKeyAnswer() { m_keyAnswers.push_back(nesting()); }

void QtEventPump::endKeyAnswer() {
  if (!m_keyAnswers.empty()) m_keyAnswers.pop_back();
}

// The innermost level is a wait begun directly by the newest key answer: not a window's own loop (a
// key may open one, and its keys must reach it), nor a wait of something that ran inside the answer's.
bool QtEventPump::waitingForKeyAnswer() const {
  if (m_keyAnswers.empty() || m_waitLoopLevels.empty()) return false;
  return m_waitLoopLevels.back() == QThread::currentThread()->loopLevel() && nesting() == m_keyAnswers.back() + 1;
}

// A sleep under way at this very level: what runs inside a handler's own wait or a window's loop
// within it takes its keys.
bool QtEventPump::sleepingHere() const { return !m_sleeps.empty() && nesting() == m_sleeps.back(); }

const QtEventPump::HeldKey* QtEventPump::handingOn(const QEvent* event) const {
  const auto held = std::find_if(m_handingOn.begin(), m_handingOn.end(), [event](const HeldKey* k) { return k->event.get() == event; });
  return held == m_handingOn.end() ? nullptr : *held;
}

bool QtEventPump::holdBackKey(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  // Only the user's keys to a window (a widget's keys are handed on by the window's own handlers).
  if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !receiver->isWindowType() || handingOn(event)) {
    return false;
  }
  const bool answering = waitingForKeyAnswer();
  if (!answering && !sleepingHere() && m_heldKeys.empty()) return false;
  m_heldKeys.push_back({receiver, std::unique_ptr<QEvent>(event->clone()), deliveringLateKey()});
  // A press cuts; a release does not (a key's own release comes during its answer).
  if (answering && m_onKeyHeldBack && type == QEvent::KeyPress && !deliveringLateKey()) m_onKeyHeldBack();
  return true;
}

bool QtEventPump::pressCameLate(QObject* receiver, const QKeyEvent& key) {
  if (!receiver->isWindowType()) return false;
  // A key this queue held back keeps what it was.
  if (const HeldKey* held = handingOn(&key)) return held->late;
  const auto now = std::chrono::steady_clock::now();
  // A bridge hands a press on within a moment, or never (a screen reader's own command).
  while (!m_pressesSeen.empty() && now - m_pressesSeen.front().at > kBridgeDelayBound) m_pressesSeen.pop_front();
  const auto same_key = [&](const SeenPress& p) { return p.key == key.key() && p.scanCode == key.nativeScanCode(); };
  if (key.spontaneous()) {
    // The same key's earlier press went straight to its window (no bridge then), or is forgotten; and
    // a key pressed again (held down, it repeats) is no newer key for the press before it.
    std::erase_if(m_pressesSeen, same_key);
    if (m_pressesSeen.size() == 64) m_pressesSeen.pop_front();
    m_pressesSeen.push_back({key.key(), key.nativeScanCode(), m_shortcutsRun, now});
    return false;
  }
  const auto seen = std::find_if(m_pressesSeen.begin(), m_pressesSeen.end(), same_key);
  // A press the window system never gave (sent by a test or a handler): in its time.
  if (seen == m_pressesSeen.end()) return false;
  const bool shortcut_ran_since = m_shortcutsRun > seen->shortcutsRun;
  m_pressesSeen.erase(m_pressesSeen.begin(), std::next(seen));
  return shortcut_ran_since;
}

void QtEventPump::beginDelivery(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  // A shortcut runs at once, before a screen reader's bridge hands its key on.
  if (type == QEvent::Shortcut) ++m_shortcutsRun;
  const int level = nesting();
  // A late press in whose handler a loop runs (a window it opens, a wait): its own answer to the key is
  // over, and what comes in that loop, or after it, is not that key.
  for (Delivery& delivery : m_deliveries) {
    if (delivery.lateKey && level > delivery.nesting) delivery.lateKey = false;
  }
  bool late = false;
  if (type == QEvent::KeyPress) {
    // The same press handed on by its handler (a window to its popup menu) stays late.
    late = (deliveringLateKey() && m_deliveries.back().event == event) ||
           pressCameLate(receiver, static_cast<const QKeyEvent&>(*event));
  }
  m_deliveries.push_back({event, late, level});
}

void QtEventPump::endDelivery() {
  if (!m_deliveries.empty()) m_deliveries.pop_back();
}

bool QtEventPump::deliveringLateKey() const { return !m_deliveries.empty() && m_deliveries.back().lateKey; }

void QtEventPump::deliverHeldKeys() {
  // Handing on is not repeated at the level where it runs already (its loop goes on); a window a held
  // key opens runs a loop of its own, deeper, where the keys after it go on.
  if (m_heldKeys.empty() || (m_deliveringAt >= 0 && nesting() <= m_deliveringAt)) return;
  const int outer = m_deliveringAt;
  m_deliveringAt = nesting();
  struct Restore {
    int& at;
    int value;
    ~Restore() { at = value; }
  } restore{m_deliveringAt, outer};
  while (!m_heldKeys.empty() && !keysWait()) {
    HeldKey key = std::move(m_heldKeys.front());
    m_heldKeys.pop_front();
    m_handingOn.push_back(&key);
    struct Done {
      std::vector<const HeldKey*>& handing;
      ~Done() { handing.pop_back(); }
    } done{m_handingOn};
    if (key.receiver) QCoreApplication::sendEvent(key.receiver, key.event.get());
  }
}

void QtEventPump::waitForEvents(std::chrono::milliseconds limit) {
  // The timer wakes the wait when nothing else does.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(limit);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventPump::post(std::function<void()> fn) {
  // Queued to the application object, which lives on the UI thread.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void QtEventPump::sleepKeepingKeys(std::chrono::milliseconds duration) {
  // Qt's own ExcludeUserInputEvents is not used: on X11 the keys it leaves queued may wait for the
  // next event from the server, however long that takes.
  const auto deadline = std::chrono::steady_clock::now() + duration;
  m_sleeps.push_back(nesting());
  struct Over {
    std::vector<int>& sleeps;
    ~Over() { sleeps.pop_back(); }
  } over{m_sleeps};
  for (auto left = duration; left > std::chrono::milliseconds::zero();
       left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())) {
    waitForEvents(left);
  }
  // The keys held meanwhile go on at the next pass, even when nothing else comes to deliver them.
  if (!m_heldKeys.empty()) post([] {});
}

void QtClock::sleepFor(std::chrono::milliseconds duration) { m_pump.sleepKeepingKeys(duration); }

// Every box's text also goes to standard error with the program's name, a desktop launch keeps it in
// the session's log and a bug report can quote it; and it is spoken, for a user who cannot see it.
void QtAlerts::show(int icon, std::string_view cp1250_text) {
  const QString name = QCoreApplication::applicationName();
  std::fprintf(stderr, "%s: %s\n", name.toLocal8Bit().constData(), ToQString(cp1250_text).toLocal8Bit().constData());
  std::fflush(stderr);
  if (m_holding) {
    m_held.push_back({icon, std::string(cp1250_text)});
    return;
  }
  showBox(icon, cp1250_text);
}

void QtAlerts::showHeld() {
  m_holding = false;
  // A box shown from here may hold others back no more; each is taken off the list before it shows.
  while (!m_held.empty()) {
    const HeldBox box = m_held.front();
    m_held.erase(m_held.begin());
    showBox(box.icon, box.text);
  }
}

void QtAlerts::showBox(int icon, std::string_view cp1250_text) {
  const QString name = QCoreApplication::applicationName();
  const QString text = ToQString(cp1250_text);
  QMessageBox box(static_cast<QMessageBox::Icon>(icon), name, text, QMessageBox::Ok, m_parent);
  box.setAccessibleName(name);
  box.setAccessibleDescription(text);
  if (m_say) m_say(cp1250_text);
  box.exec();
  if (m_silence) m_silence();
}

void QtAlerts::showError(std::string_view cp1250_text) { show(QMessageBox::Critical, cp1250_text); }

void QtAlerts::showMessage(std::string_view cp1250_text) { show(QMessageBox::NoIcon, cp1250_text); }

QString WithoutAccessMarks(const QString& caption) {
  QString plain;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

std::string SpokenCaption(const QString& caption) { return FromQString(WithoutAccessMarks(caption)); }

QString ToQString(std::string_view cp1250_text) { return QString::fromStdString(Cp1250ToUtf8(cp1250_text)); }

std::string FromQString(const QString& text) { return Utf8ToCp1250(text.toStdString()); }

}  // namespace platform
