#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>

#include <chrono>

namespace shell {

namespace {

constexpr int kKnockTimeoutMs = 2000;
// How long a lock file may stay unreadable before its maker counts as gone: a living copy writes its
// name into it within microseconds of making it.
constexpr std::chrono::milliseconds kUnreadableLockGrace{150};
constexpr char kKnock[] = "front\n";

bool LockNamesItsOwner(const QLockFile& lock) {
  qint64 pid = 0;
  QString host;
  QString application;
  return lock.getLockInfo(&pid, &host, &application);
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& settings_file) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(settings_file, ec);
  const QByteArray key = QByteArray::fromStdString((ec ? settings_file : absolute).lexically_normal().string());
  m_serverName = "lunira-" + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
  m_lock = std::make_unique<QLockFile>(QString::fromStdString(settings_file.string() + ".lock"));
  // A lock whose owner is gone is taken over at once, whatever its age.
  m_lock->setStaleLockTime(0);
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->readAll().contains(kKnock)) return;
        if (m_onKnock) m_onKnock();
      });
    }
  });
}

SingleInstance::~SingleInstance() {
  m_server.close();
  if (m_lock) m_lock->unlock();
}

bool SingleInstance::anotherCopyRuns() {
  if (takeLock()) {
    listen();
    return false;
  }
  // Only a lock held by a living copy means one runs; a folder where no lock can be made says nothing.
  return m_lock->error() == QLockFile::LockFailedError;
}

bool SingleInstance::takeLock() {
  if (m_lock->tryLock(0)) return true;
  if (m_lock->error() != QLockFile::LockFailedError || LockNamesItsOwner(*m_lock)) return false;
  // A copy killed between making the lock file and writing its name leaves it empty, and an empty lock
  // never ages out: without this, every later start would take it for a running copy. A living maker
  // fills it in at once; one that stays empty is removed, which the file's own system lock allows only
  // when no process holds the file open any more.
  if (m_lock->tryLock(kUnreadableLockGrace)) return true;
  if (m_lock->error() != QLockFile::LockFailedError || LockNamesItsOwner(*m_lock)) return false;
  return m_lock->removeStaleLockFile() && m_lock->tryLock(0);
}

void SingleInstance::listen() {
  // A socket left by a copy that died is ours now: the lock says so.
  QLocalServer::removeServer(m_serverName);
  m_server.listen(m_serverName);
}

bool SingleInstance::knock() {
  QLocalSocket socket;
  socket.connectToServer(m_serverName);
  if (!socket.waitForConnected(kKnockTimeoutMs)) return false;
  socket.write(kKnock);
  const bool sent = socket.waitForBytesWritten(kKnockTimeoutMs);
  socket.disconnectFromServer();
  return sent;
}

}  // namespace shell
