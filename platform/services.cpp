/*
 * Gives the program its pump, clock, alerts and exit: each accessor returns the installed service,
 * or a headless default where that pointer is null. Both sets are function-local statics, built on
 * first use. The default pump runs posted functions on the thread that calls it, whichever thread
 * posted them.
 */
#include "platform/services.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/cp1250.h"

namespace platform {
namespace {

// Runs posted functions; waits on a condition variable when nothing is pending.
class QueuePump final : public EventPump {
 public:
  void processPending() override {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(m_mutex);
      // Taken under the lock but run outside it, so a function may itself post without deadlock;
      // what it posts waits for the next pass.
      batch.swap(m_posted);
    }
    for (auto& fn : batch) fn();
  }
  void waitWhile(const bool& flag) override {
    processPending();
    while (flag) {
      {
        std::unique_lock lock(m_mutex);
        // Only a post ends this wait, and the flag is read again after the batch has run. So clear
        // the flag inside a posted function, or post something after clearing it.
        m_wake.wait(lock, [this] { return !m_posted.empty(); });
      }
      processPending();
    }
  }
  void waitForEvents(std::chrono::milliseconds limit) override {
    {
      std::unique_lock lock(m_mutex);
      // A post ends the wait early; after a timeout the batch is simply empty.
      m_wake.wait_for(lock, limit, [this] { return !m_posted.empty(); });
    }
    processPending();
  }
  void post(std::function<void()> fn) override {
    {
      std::lock_guard lock(m_mutex);
      m_posted.push_back(std::move(fn));
    }
    m_wake.notify_one();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_posted;  // written by any thread, under m_mutex
};

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  TimeOfDay localTime() override {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
  }
  std::uint64_t randomSeed() override {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
};

class StderrAlerts final : public Alerts {
 public:
  void showError(std::string_view text) override { Print("error", text); }
  void showMessage(std::string_view text) override { Print("message", text); }

 private:
  static void Print(const char* kind, std::string_view text) {
    std::fprintf(stderr, "%s: %s\n", kind, Cp1250ToUtf8(text).c_str());
  }
};

class ImmediateExit final : public ProcessExit {
 public:
  void exitNow(int code) override {
    // Only our own streams: flushing every stream would wait on the speech service's socket stream,
    // which its reader thread keeps locked while it waits for a line.
    std::fflush(stdout);
    std::fflush(stderr);
    // Skips atexit handlers and static destructors, and need not flush streams, hence the two
    // flushes above.
    std::_Exit(code);
  }
};

struct Defaults {
  QueuePump pump;
  SystemClock clock;
  StderrAlerts alerts;
  ImmediateExit exit;
};

Defaults& DefaultServices() {
  static Defaults defaults;
  return defaults;
}

Services& Installed() {
  static Services installed;
  return installed;
}

}  // namespace

EventPump& ThePump() {
  auto* p = Installed().pump;
  return p ? *p : DefaultServices().pump;
}

Clock& TheClock() {
  auto* c = Installed().clock;
  return c ? *c : DefaultServices().clock;
}

Alerts& TheAlerts() {
  auto* a = Installed().alerts;
  return a ? *a : DefaultServices().alerts;
}

ProcessExit& TheExit() {
  auto* e = Installed().exit;
  return e ? *e : DefaultServices().exit;
}

// Replaces all four pointers together, so one left null goes back to its default. The services
// stay the caller's and must outlive their use here.
void InstallServices(const Services& services) { Installed() = services; }

}  // namespace platform
