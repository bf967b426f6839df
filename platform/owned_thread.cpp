#include "platform/owned_thread.h"

#include <pthread.h>

#include <utility>

namespace platform {

namespace owned_thread_detail {
void AllowCancellation(bool allowed) {
  int previous = 0;
  pthread_setcancelstate(allowed ? PTHREAD_CANCEL_ENABLE : PTHREAD_CANCEL_DISABLE, &previous);
}
}  // namespace owned_thread_detail

OwnedThread::OwnedThread(std::string name, std::function<void()> body)
    : m_thread([name = std::move(name), body = std::move(body)] {
        owned_thread_detail::AllowCancellation(false);
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        body();
      }) {}

OwnedThread::~OwnedThread() { end(); }

OwnedThread& OwnedThread::operator=(OwnedThread&& other) noexcept {
  if (this != &other) {
    end();
    m_thread = std::move(other.m_thread);
  }
  return *this;
}

void OwnedThread::end() {
  if (!m_thread.joinable()) return;
  // Acted on only inside RunCancellably; a thread that has already returned is still joinable and
  // valid to ask.
  pthread_cancel(m_thread.native_handle());
  m_thread.join();
}

}  // namespace platform
