#pragma once
// A thread of ours that calls into a C library whose connect can wait without end (a service that
// took the connection and never answers, a host that does not reply). Its owner can still end and
// join it: only the call made through RunCancellably can be cancelled, and the rest of the body ends
// by its owner's own means (a flag, a socket shut down). Nothing is ever detached.
#include <functional>
#include <string>
#include <thread>

namespace platform {

class OwnedThread {
 public:
  OwnedThread() = default;
  // Starts `body` on a new thread named `name` (at most 15 characters, seen in /proc and debuggers),
  // with cancellation off.
  OwnedThread(std::string name, std::function<void()> body);
  // Ends it (see end()).
  ~OwnedThread();
  OwnedThread(OwnedThread&& other) noexcept = default;
  OwnedThread& operator=(OwnedThread&& other) noexcept;
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;

  // A call still waiting under RunCancellably is cancelled (its thread unwinds, running destructors);
  // otherwise the request stays unanswered. Then waits for the thread to end. The body must end by
  // itself once its owner has asked it to by other means.
  void end();
  bool running() const { return m_thread.joinable(); }

 private:
  std::thread m_thread;
};

namespace owned_thread_detail {
void AllowCancellation(bool allowed);
}

// On an OwnedThread: runs `call` (a blocking call into a C library) so that end() can cancel it.
// The library's own state may be left half-made; the owner only ends such a thread when it gives
// up what the call was making.
template <typename Call>
decltype(auto) RunCancellably(Call&& call) {
  struct Disallow {
    ~Disallow() { owned_thread_detail::AllowCancellation(false); }
  } disallow;
  owned_thread_detail::AllowCancellation(true);
  return std::forward<Call>(call)();
}

}  // namespace platform
