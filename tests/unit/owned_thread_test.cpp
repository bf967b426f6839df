// The threads that connect to a desktop service can always be ended and joined, even when the service
// took the connection and never answers: nothing of ours is left running once its owner is gone.
#include "platform/owned_thread.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <set>
#include <thread>
#include <functional>
#include <chrono>

#include "platform/braille/brlapi_display.h"
#include "speech/engines/speech_dispatcher_voice.h"
#include "tests/fakes/scripted_pump.h"
#include "tests/unit/test_support.h"

namespace {

using namespace std::chrono_literals;

// Waits (up to a generous bound, never asserting on time) until the condition holds.
bool Eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The threads of this process that carry `name`, by id. A thread a library starts from one of ours
// carries its name too, and comes after it.
std::set<int> ThreadsNamed(const std::string& name) {
  std::set<int> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ids.insert(std::stoi(task.path().filename().string()));
  }
  return ids;
}

bool ThreadNamed(const std::string& name) { return !ThreadsNamed(name).empty(); }

// A server that takes connections and never says a word. `accepted()` waits (bounded) for the first.
class SilentServer {
 public:
  // On the loopback at the first free port from `first_port`, or on a local socket at `path`.
  explicit SilentServer(int first_port) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (m_port = first_port; m_port < first_port + 500; ++m_port) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(m_port));
      if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    }
    listen(m_listener, 4);
  }
  explicit SilentServer(const std::string& path) {
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listener, 4);
  }
  ~SilentServer() {
    if (m_client >= 0) close(m_client);
    close(m_listener);
  }
  int port() const { return m_port; }
  bool accepted() {
    pollfd watched{m_listener, POLLIN, 0};
    if (poll(&watched, 1, 30000) != 1) return false;
    m_client = accept(m_listener, nullptr, nullptr);
    return m_client >= 0;
  }

 private:
  int m_listener = -1;
  int m_client = -1;
  int m_port = 0;
};

TEST(OwnedThread, EndCancelsOnlyTheBlockingCallAndUnwindsIt) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::atomic<bool> unwound{false};
  std::atomic<bool> waiting{false};
  {
    platform::OwnedThread reader("test-reader", [&] {
      struct Mark {
        std::atomic<bool>& flag;
        ~Mark() { flag = true; }
      } mark{unwound};
      char byte = 0;
      platform::RunCancellably([&] {
        waiting = true;
        return read(pipe_ends[0], &byte, 1);  // nothing is ever written
      });
      ADD_FAILURE() << "the read returned";
    });
    EXPECT_TRUE(Eventually([&] { return waiting.load() && ThreadNamed("test-reader"); }));
  }  // ended here
  EXPECT_TRUE(unwound) << "the thread's objects were not destroyed";
  EXPECT_FALSE(ThreadNamed("test-reader"));
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  // Outside RunCancellably the body is not cut: it ends its own way, once told, its sleeps (points
  // where a cancellation would act) included.
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  platform::OwnedThread waiter("test-waiter", [&] {
    platform::RunCancellably([] { return 0; });
    while (!stop) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    finished = true;
  });
  EXPECT_TRUE(Eventually([&] { return ThreadNamed("test-waiter"); }));
  stop = true;
  waiter.end();
  EXPECT_TRUE(finished) << "the wait outside the blocking call was cancelled";
}

TEST(OwnedThread, ABrailleDaemonThatNeverAnswersStillLetsTheDisplayGo) {
  // BrlAPI's host "127.0.0.1:N" is TCP port 4101 + N.
  SilentServer daemon(4101 + 60);
  ASSERT_GT(daemon.port(), 0);
  setenv("BRLAPI_HOST", ("127.0.0.1:" + std::to_string(daemon.port() - 4101)).c_str(), 1);
  std::atomic<int> refusals{0};
  {
    platform::BrlapiDisplay display([](std::function<void()>) {}, [&](const std::string&) { ++refusals; });
    ASSERT_TRUE(daemon.accepted());
    EXPECT_TRUE(ThreadNamed("brlapi-display"));
  }
  EXPECT_FALSE(ThreadNamed("brlapi-display")) << "a thread was left behind";
  EXPECT_EQ(refusals, 0);
  unsetenv("BRLAPI_HOST");
}

TEST(OwnedThread, ASpeechServiceThatNeverAnswersStillLetsTheVoiceGo) {
  testing_support::TempWorkDir dir;
  const std::string path = (dir.path() / "speechd.sock").string();
  SilentServer service(path);
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + path).c_str(), 1);
  fakes::ScriptedPump pump;
  int ours = 0;
  {
    auto voice = speech::SpeechDispatcherVoice::Connect(pump);
    ASSERT_TRUE(service.accepted());
    const std::set<int> connecting = ThreadsNamed("speechd-connect");
    ASSERT_FALSE(connecting.empty());
    ours = *connecting.begin();
  }
  // libspeechd's own reader, started from ours, may stay until the service hangs up.
  EXPECT_EQ(ThreadsNamed("speechd-connect").count(ours), 0u) << "a thread was left behind";
  unsetenv("SPEECHD_ADDRESS");
}

}  // namespace
