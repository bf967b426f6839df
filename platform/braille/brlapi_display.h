#pragma once
// The braille display through BrlAPI, BRLTTY's client interface. A thread of its own connects
// (BRLTTY's usual address, or BRLAPI_HOST and BRLAPI_AUTH), shows what the program asks and reads the
// display's keys, so that a slow or stuck daemon never holds up a window. No daemon: no display, and
// nothing said. A daemon that refuses the connection: `refused` gets its reason once. The display is
// given back when this object goes, and by the daemon itself when the process ends in any way (its
// connection closes).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/braille/braille_display.h"
#include "platform/owned_thread.h"

namespace platform {

class BrlapiDisplay final : public BrailleDisplay {
 public:
  // `post` runs a function on the UI thread (the event pump's post); `refused` is called there.
  BrlapiDisplay(std::function<void(std::function<void()>)> post, std::function<void(const std::string&)> refused);
  ~BrlapiDisplay() override;
  BrlapiDisplay(const BrlapiDisplay&) = delete;
  BrlapiDisplay& operator=(const BrlapiDisplay&) = delete;

  int width() const override { return m_shared->width.load(std::memory_order_acquire); }
  void show(std::string_view text, int cursor) override;
  void release() override;
  void setListener(std::function<void(const BrailleKeyPress*)> listener) override;

 private:
  struct Wanted {
    std::optional<std::string> text;  // UTF-8, exactly the row's width in characters
    int cursor = -1;
    bool release = false;
  };
  // What the thread shares with the UI thread; the keys it posts hold the listener.
  struct Shared {
    std::function<void(std::function<void()>)> post;
    std::function<void(const std::string&)> refused;
    // UI thread only; the thread calls it through post.
    std::shared_ptr<std::function<void(const BrailleKeyPress*)>> listener;
    std::atomic<int> width{0};
    std::mutex lock;
    Wanted wanted;           // under lock
    bool ending = false;     // under lock: no more posts once set
    int connection = -1;     // under lock: BrlAPI's socket while open
    int wake = -1;           // eventfd that wakes the thread
    // Runs `fn` on the UI thread unless the display is ending.
    void postUnlessEnding(std::function<void()> fn);
    void notify(std::optional<BrailleKeyPress> key);
    void wakeThread() const;
  };
  static void Run(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> m_shared;
  // Connects, shows and reads keys; ended and joined by the destructor.
  OwnedThread m_thread;
};

}  // namespace platform
