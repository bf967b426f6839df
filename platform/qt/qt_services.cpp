#include "platform/qt/qt_services.h"

#include <QCoreApplication>
#include <QEventLoop>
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
  ++m_waits;
  struct Left {
    int& waits;
    ~Left() { --waits; }
  } left{m_waits};
  noteNesting();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  while (flag) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

int QtEventPump::nesting() const { return QThread::currentThread()->loopLevel() + m_waits; }

void QtEventPump::noteNesting() { m_deepest = std::max(m_deepest, nesting()); }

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
