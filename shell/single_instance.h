#pragma once
// One copy at a time on one settings file: two copies would undo each other's settings without a
// word. A second start brings the running copy's window to the front (the running copy says so) and
// ends. A lock file beside the settings file decides who runs (the lock of a copy that died is taken
// over); a local socket named after the settings file carries the second start's knock.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

namespace shell {

class SingleInstance final : public QObject {
 public:
  explicit SingleInstance(const std::filesystem::path& settings_file);
  ~SingleInstance() override;

  // Whether another copy runs on these settings. When none does (or the lock cannot be made at all,
  // in a folder that cannot be written), this copy holds the lock from now on and hears later starts.
  bool anotherCopyRuns();
  // Asks the copy that runs to come to the front; false when it did not answer.
  bool knock();
  // What this copy does when a later start knocks; runs on the UI thread.
  void onKnock(std::function<void()> handler) { m_onKnock = std::move(handler); }

 private:
  bool takeLock();
  void listen();

  QString m_serverName;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer m_server;
  std::function<void()> m_onKnock;
};

}  // namespace shell
