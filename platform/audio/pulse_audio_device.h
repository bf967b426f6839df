#pragma once
// The audio device on the desktop's sound server through PulseAudio's API: PulseAudio itself, or
// PipeWire's PulseAudio server. It keeps `ahead` of sound queued in the server, so a busy machine
// that holds the program back for tens of milliseconds leaves no hole, and still has a key's cut, a
// new tone or new speech heard at once: the mixer renders again from the frame being heard and the
// device writes it over what is queued there (an absolute write; the server rewinds its sink as far as
// it can, down to about a millisecond on PulseAudio and to its period on PipeWire).
//
// Everything runs on the thread of libpulse's threaded main loop ("lunira-sound"), which renders the
// mixer and asks for a real-time priority. A use (a command, speech) wakes it through an eventfd, so
// the caller never waits for the server or for the loop's lock.
//
// The frame being heard is the server's read index less its sink's latency, from the server's timing
// reports, carried on by the clock between two of them; a stream made again after a loss that the
// server leaves standing for kStandstill has that time passed over, so tones keep their timeline.
//
// A second of quiet corks the stream: the server stops asking for sound and the thread sleeps, while
// the stream and its place stay, so the next sound needs one round trip, not a new stream.
// A server that goes away (a restart, an update) is looked for again every kReconnectEvery; meanwhile
// the mixer is rendered at real time into nothing, as on the silent device, so the run goes on.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_io_event;
struct pa_time_event;
struct pa_mainloop_api;

namespace platform {

class PulseAudioDevice final : public AudioDevice {
 public:
  // How much sound is kept queued in the server. 40 ms outlast the stalls measured on a busy desktop
  // (up to 30 ms) and cost nothing in a cut, which is written over them.
  static constexpr int kDefaultAheadMs = 40;
  static constexpr int kLeastAheadMs = 20;
  static constexpr int kMostAheadMs = 500;
  static constexpr std::chrono::seconds kQuietBeforeSleep{1};
  static constexpr std::chrono::milliseconds kReconnectEvery{250};
  // A stream made again after the server was lost, of which the server has taken no frame this long
  // after it was made, stands still (PulseAudio's sink after a restart took the first frame 1.3 s
  // later): the time is passed over, not waited for, as while the server was gone. Once the server
  // has taken frames, a frame heard that does not move is not taken for a standstill: it may be an
  // old report of a moment's underrun, or a sink's latency that is still settling.
  static constexpr std::chrono::milliseconds kStandstill{100};
  // How long Open waits for a server that accepted the connection to answer.
  static constexpr std::chrono::seconds kAnswerWithin{5};

  // Called on the device's thread when the server is lost (false) and when sound is back (true).
  using ServerChange = std::function<void(bool back)>;
  // Connects to the desktop's server (PULSE_SERVER or the user's own: PulseAudio, or PipeWire's
  // PulseAudio server) and opens a stream. Throws NoSoundOutput with the server's reason when none
  // answers; the caller then tries SDL.
  static std::unique_ptr<PulseAudioDevice> Open(int ahead_ms = kDefaultAheadMs, ServerChange on_change = {});
  ~PulseAudioDevice() override;
  PulseAudioDevice(const PulseAudioDevice&) = delete;
  PulseAudioDevice& operator=(const PulseAudioDevice&) = delete;

  Mixer& mixer() override { return *m_mixer; }

  // What measurements and tests read; taken under the loop's lock.
  struct Facts {
    bool connected = false;
    bool corked = false;
    bool realTime = false;
    int rate = 0;
    unsigned sleeps = 0;
    unsigned reconnects = 0;
    std::uint64_t rewrites = 0;  // writes over what was queued
    unsigned standstills = 0;    // times a stream made again stood still and its time was passed over
    std::uint64_t heard = 0;     // the frame being heard
  };
  Facts facts() const;

 private:
  PulseAudioDevice() = default;

  // ---- the loop's thread (or under its lock) ----
  void connect();
  // Before the first stream played, Open's failure; after, a loss of the server.
  void fail(const std::string& reason);
  void lose();
  void buryDead();
  void onContextState();
  void onStreamState();
  void makeMixer();
  void openStream();
  // Renders what is out of date and what the server has room for, and writes it.
  void service(std::uint64_t requested_frames);
  std::uint64_t heardFrame();
  std::optional<std::uint64_t> serverHeardFrame();
  void passOverStandstill(std::chrono::steady_clock::time_point now);
  // Renders the mixer up to `until` into a buffer that goes nowhere: time that passes unheard.
  void renderIntoNothing(std::uint64_t until, std::chrono::steady_clock::time_point now);
  void write(std::uint64_t from, std::uint64_t until);
  void watchQuiet();
  void tickWhileLost();
  void wake();

  void onWake();
  static void OnWriteRequest(pa_stream*, std::size_t bytes, void* self);

  std::unique_ptr<Mixer> m_mixer;
  int m_rate = 0;
  int m_aheadMs = 0;
  int m_aheadFrames = 0;  // known once the rate is
  ServerChange m_onChange;

  pa_threaded_mainloop* m_loop = nullptr;
  pa_mainloop_api* m_api = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  pa_io_event* m_wakeEvent = nullptr;
  pa_time_event* m_quietEvent = nullptr;
  pa_time_event* m_lostEvent = nullptr;
  pa_time_event* m_realTimeEvent = nullptr;
  int m_wakeFd = -1;

  // The loop's thread.
  bool m_ready = false;      // the stream plays
  bool m_everReady = false;  // Open saw a stream play
  bool m_lost = false;       // the server went away and has not come back
  bool m_corked = false;
  bool m_streamMoved = false;  // a report has shown the server taking frames of the stream
  bool m_ending = false;
  std::string m_failure;  // why the connection failed, for Open
  std::uint64_t m_base = 0;        // the mixer's frame at the stream's first byte
  std::uint64_t m_lastHeard = 0;
  std::chrono::steady_clock::time_point m_lastHeardAt{};
  std::chrono::steady_clock::time_point m_movedAt{};  // when the frame heard last moved
  std::chrono::steady_clock::time_point m_lostSince{};
  std::chrono::steady_clock::time_point m_nextAttempt{};
  std::uint64_t m_lostFromFrame = 0;
  unsigned m_sleeps = 0;
  unsigned m_reconnects = 0;
  std::uint64_t m_rewrites = 0;
  unsigned m_standstills = 0;
  std::vector<float> m_buffer;
  struct Dead {
    pa_stream* stream;
    pa_context* context;
  };
  std::vector<Dead> m_dead;  // let go of on the loop's next turn
  std::atomic<bool> m_realTime{false};  // written once by the loop's thread
};

}  // namespace platform
