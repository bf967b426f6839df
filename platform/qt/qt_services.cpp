#include "platform/qt/qt_services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

#include "platform/cp1250.h"

namespace platform {

void QtEventPump::processPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::waitWhile(const bool& flag) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  while (flag) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

void QtAlerts::showError(std::string_view cp1250_text) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ToQString(cp1250_text),
                  QMessageBox::Ok, m_parent);
  box.setAccessibleName(QCoreApplication::applicationName());
  box.exec();
}

void QtAlerts::showMessage(std::string_view cp1250_text) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), ToQString(cp1250_text),
                  QMessageBox::Ok, m_parent);
  box.exec();
}

QString WithoutAccessMarks(const QString& caption) {
  QString plain;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

QString ToQString(std::string_view cp1250_text) { return QString::fromStdString(Cp1250ToUtf8(cp1250_text)); }

std::string FromQString(const QString& text) { return Utf8ToCp1250(text.toStdString()); }

}  // namespace platform
