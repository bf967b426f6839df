#pragma once
// The braille display through BrlAPI, BRLTTY's client interface. A thread of its own connects
// (BRLTTY's usual address, or BRLAPI_HOST and BRLAPI_AUTH), shows what the program asks and reads the
// display's keys, so that a slow or stuck daemon never holds up a window. No daemon: no display, and
// nothing said. A daemon that refuses the connection: `refused` gets its reason once. The display is
// given back when this object goes, and by the daemon itself when the process ends in any way (its
// connection closes).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/braille/braille_display.h"

namespace platform {

class BrlapiDisplay final : public BrailleDisplay {
 public:
  // `post` runs a function on the UI thread (the event pump's post); `refused` is called there.
  BrlapiDisplay(std::function<void(std::function<void()>)> post, std::function<void(const std::string&)> refused);
  ~BrlapiDisplay() override;
  BrlapiDisplay(const BrlapiDisplay&) = delete;
  BrlapiDisplay& operator=(const BrlapiDisplay&) = delete;

  int width() const override { return m_width.load(std::memory_order_acquire); }
  void show(std::string_view text, int cursor) override;
  void release() override;
  void setListener(std::function<void(const BrailleKeyPress*)> listener) override;

 private:
  struct Wanted {
    std::optional<std::string> text;  // UTF-8, exactly the row's width in characters
    int cursor = -1;
    bool release = false;
  };
  void run();
  void wakeThread();
  void notify(std::optional<BrailleKeyPress> key);

  std::function<void(std::function<void()>)> m_post;
  std::function<void(const std::string&)> m_refused;
  // UI thread; the listener is called through m_post, so it is read there only.
  std::shared_ptr<std::function<void(const BrailleKeyPress*)>> m_listener;

  std::atomic<int> m_width{0};
  std::mutex m_lock;
  Wanted m_wanted;  // under m_lock
  bool m_ending = false;
  int m_wake = -1;  // eventfd that wakes the thread
  std::thread m_thread;
};

}  // namespace platform
