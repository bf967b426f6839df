#include "platform/audio/pulse_audio_device.h"

#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/audio/real_time.h"
#include "platform/cp1250.h"

namespace platform {
namespace {

// How often the server asks for more: often enough to keep the queue full, rarely enough to cost
// little.
constexpr int kRequestMs = 10;
// How far the mixer keeps its history beyond what is queued: a server that reports its time late
// still finds the frame it hears.
constexpr int kSpareHistoryMs = 200;
// The mixer's anchor margin: a tone's stamp may be this late without moving the timeline.
constexpr int kAnchorMarginMs = 5;
// While the server is lost, the mixer is rendered this often, at real time.
constexpr auto kLostTick = std::chrono::milliseconds(10);

void After(pa_mainloop_api* api, pa_time_event* event, std::chrono::microseconds delay) {
  timeval when{};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, static_cast<pa_usec_t>(delay.count()));
  api->time_restart(event, &when);
}

pa_time_event* NewTimer(pa_mainloop_api* api, pa_time_event_cb_t callback, void* self) {
  timeval when{};
  pa_gettimeofday(&when);
  pa_time_event* event = api->time_new(api, &when, callback, self);
  api->time_restart(event, nullptr);  // disabled until After
  return event;
}

std::string ContextReason(pa_context* context) { return Utf8ToCp1250(pa_strerror(pa_context_errno(context))); }

}  // namespace

std::unique_ptr<PulseAudioDevice> PulseAudioDevice::Open(int ahead_ms, ServerChange on_change) {
  std::unique_ptr<PulseAudioDevice> device(new PulseAudioDevice());
  PulseAudioDevice& d = *device;
  d.m_onChange = std::move(on_change);
  d.m_loop = pa_threaded_mainloop_new();
  d.m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (!d.m_loop || d.m_wakeFd < 0) throw NoSoundOutput("PulseAudio: no main loop");
  pa_threaded_mainloop_set_name(d.m_loop, "lunira-sound");
  d.m_api = pa_threaded_mainloop_get_api(d.m_loop);
  ahead_ms = std::clamp(ahead_ms, kLeastAheadMs, kMostAheadMs);

  pa_threaded_mainloop_lock(d.m_loop);
  d.m_wakeEvent = d.m_api->io_new(
      d.m_api, d.m_wakeFd, PA_IO_EVENT_INPUT,
      [](pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags, void* self) { static_cast<PulseAudioDevice*>(self)->onWake(); },
      &d);
  d.m_quietEvent = NewTimer(
      d.m_api, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) { static_cast<PulseAudioDevice*>(self)->watchQuiet(); },
      &d);
  d.m_lostEvent = NewTimer(
      d.m_api, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) { static_cast<PulseAudioDevice*>(self)->tickWhileLost(); },
      &d);
  // Open waits this long for an answer; a server that is not there fails at once.
  pa_time_event* give_up = NewTimer(
      d.m_api,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto& device = *static_cast<PulseAudioDevice*>(self);
        if (device.m_failure.empty()) device.m_failure = "PulseAudio: the sound server does not answer";
        pa_threaded_mainloop_signal(device.m_loop, 0);
      },
      &d);
  After(d.m_api, give_up, kAnswerWithin);
  // The thread that renders asks once, as it starts, before it has sound to deliver (a round trip to
  // RealtimeKit holds the loop that long).
  d.m_realTimeEvent = NewTimer(
      d.m_api,
      [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        static_cast<PulseAudioDevice*>(self)->m_realTime.store(AskForRealTime() != RealTimeGrant::None);
        api->time_restart(event, nullptr);
      },
      &d);
  After(d.m_api, d.m_realTimeEvent, std::chrono::microseconds(0));
  d.m_aheadMs = ahead_ms;
  d.connect();
  if (d.m_failure.empty() && pa_threaded_mainloop_start(d.m_loop) < 0) d.m_failure = "PulseAudio: the main loop does not start";
  while (!d.m_ready && d.m_failure.empty()) pa_threaded_mainloop_wait(d.m_loop);
  d.m_api->time_free(give_up);
  const std::string failure = d.m_ready ? std::string() : d.m_failure;
  pa_threaded_mainloop_unlock(d.m_loop);
  if (!failure.empty()) throw NoSoundOutput(failure);
  return device;
}

PulseAudioDevice::~PulseAudioDevice() {
  if (m_loop) {
    pa_threaded_mainloop_lock(m_loop);
    m_ending = true;
    if (m_stream) {
      pa_stream_set_state_callback(m_stream, nullptr, nullptr);
      pa_stream_set_write_callback(m_stream, nullptr, nullptr);
      pa_stream_disconnect(m_stream);
      pa_stream_unref(m_stream);
      m_stream = nullptr;
    }
    if (m_context) {
      pa_context_set_state_callback(m_context, nullptr, nullptr);
      pa_context_disconnect(m_context);
      pa_context_unref(m_context);
      m_context = nullptr;
    }
    buryDead();
    if (m_wakeEvent) m_api->io_free(m_wakeEvent);
    if (m_quietEvent) m_api->time_free(m_quietEvent);
    if (m_lostEvent) m_api->time_free(m_lostEvent);
    if (m_realTimeEvent) m_api->time_free(m_realTimeEvent);
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
  }
  if (m_wakeFd >= 0) close(m_wakeFd);
}

PulseAudioDevice::Facts PulseAudioDevice::facts() const {
  pa_threaded_mainloop_lock(m_loop);
  Facts f;
  f.connected = m_ready;
  f.corked = m_corked;
  f.realTime = m_realTime.load();
  f.rate = m_rate;
  f.sleeps = m_sleeps;
  f.reconnects = m_reconnects;
  f.rewrites = m_rewrites;
  f.standstills = m_standstills;
  f.heard = m_lastHeard;
  pa_threaded_mainloop_unlock(m_loop);
  return f;
}

void PulseAudioDevice::wake() {
  const std::uint64_t one = 1;
  // Non-blocking: a counter that is already set wakes the loop all the same.
  [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

// ---- the loop's thread ----

void PulseAudioDevice::connect() {
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Lunira");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.lunirahost.Lunira");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "org.lunirahost.Lunira");
  m_context = pa_context_new_with_proplist(m_api, "Lunira", props);
  pa_proplist_free(props);
  if (!m_context) {
    m_failure = "PulseAudio: no context";
    return;
  }
  // A context that was let go of may still report; only the current one counts.
  pa_context_set_state_callback(
      m_context,
      [](pa_context* context, void* self) {
        auto& d = *static_cast<PulseAudioDevice*>(self);
        if (context == d.m_context) d.onContextState();
      },
      this);
  // No autospawn: a desktop without a server has SDL's way to the sound card, not a daemon of ours.
  pa_context* connecting = m_context;
  if (pa_context_connect(connecting, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    m_failure = ContextReason(connecting);
    if (m_context == connecting) {
      m_dead.push_back({nullptr, connecting});
      m_context = nullptr;
    }
  }
}

void PulseAudioDevice::onContextState() {
  if (m_ending || !m_context) return;
  switch (pa_context_get_state(m_context)) {
    case PA_CONTEXT_READY:
      if (m_mixer) {
        openStream();
        break;
      }
      // The first time: the mixer is made at the default sink's own rate, so the server need not
      // convert (a converted stream is rewound only approximately).
      pa_operation_unref(pa_context_get_server_info(
          m_context,
          [](pa_context* context, const pa_server_info* info, void* self) {
            auto& d = *static_cast<PulseAudioDevice*>(self);
            if (d.m_ending || d.m_mixer) return;
            d.m_rate = info && pa_sample_spec_valid(&info->sample_spec) ? static_cast<int>(info->sample_spec.rate) : 48000;
            if (!info || !info->default_sink_name) {
              d.makeMixer();
              return;
            }
            pa_operation_unref(pa_context_get_sink_info_by_name(
                context, info->default_sink_name,
                [](pa_context*, const pa_sink_info* sink, int eol, void* self) {
                  auto& d = *static_cast<PulseAudioDevice*>(self);
                  if (d.m_ending || d.m_mixer) return;
                  if (sink && pa_sample_spec_valid(&sink->sample_spec)) d.m_rate = static_cast<int>(sink->sample_spec.rate);
                  if (sink || eol) d.makeMixer();
                },
                &d));
          },
          this));
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      fail(ContextReason(m_context));
      break;
    default:
      break;
  }
}

void PulseAudioDevice::makeMixer() {
  m_aheadFrames = m_rate * m_aheadMs / 1000;
  m_mixer = std::make_unique<Mixer>(m_rate, 0, m_rate * (m_aheadMs + kSpareHistoryMs) / 1000, kAnchorMarginMs);
  m_mixer->setOnUse([this] { wake(); });
  m_mixer->speech().setOnUse([this] { wake(); });
  m_buffer.resize(static_cast<std::size_t>(m_rate) / 4);
  openStream();
}

void PulseAudioDevice::openStream() {
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(m_rate), 1};
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
  m_stream = pa_stream_new_with_proplist(m_context, "Lunira", &spec, nullptr, props);
  pa_proplist_free(props);
  if (!m_stream) {
    fail(ContextReason(m_context));
    return;
  }
  pa_stream_set_state_callback(
      m_stream,
      [](pa_stream* stream, void* self) {
        auto& d = *static_cast<PulseAudioDevice*>(self);
        if (stream == d.m_stream) d.onStreamState();
      },
      this);
  pa_stream_set_write_callback(m_stream, &PulseAudioDevice::OnWriteRequest, this);
  const auto bytes_of_ms = [this](int ms) { return static_cast<std::uint32_t>(m_rate * ms / 1000 * sizeof(float)); };
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(m_aheadFrames * sizeof(float));
  // No prebuffering: after a hole the server plays on at real time, so what follows keeps its time.
  attr.prebuf = 0;
  attr.minreq = bytes_of_ms(kRequestMs);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0) fail(ContextReason(m_context));
}

void PulseAudioDevice::onStreamState() {
  if (m_ending || !m_stream) return;
  switch (pa_stream_get_state(m_stream)) {
    case PA_STREAM_READY: {
      // The stream's first byte is the frame the mixer renders next.
      m_base = m_mixer->renderedUpTo();
      m_lastHeard = m_base;
      m_lastHeardAt = m_movedAt = std::chrono::steady_clock::now();
      // Only a stream that comes back after a loss has a standstill passed over: the run went on at
      // real time meanwhile. The first waits for its server, so nothing of the first words is lost.
      m_streamMoved = !m_lost;
      m_ready = true;
      m_corked = false;
      const bool back = m_lost;
      m_everReady = true;
      m_lost = false;
      After(m_api, m_quietEvent, std::chrono::milliseconds(250));
      pa_threaded_mainloop_signal(m_loop, 0);
      service(0);
      if (back) {
        ++m_reconnects;
        if (m_onChange) m_onChange(true);
      }
      break;
    }
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      fail(ContextReason(m_context));
      break;
    default:
      break;
  }
}

void PulseAudioDevice::fail(const std::string& reason) {
  if (!m_everReady) {
    // Open is waiting: it throws with the reason.
    m_failure = reason;
    pa_threaded_mainloop_signal(m_loop, 0);
    return;
  }
  // Later (a reconnect whose stream cannot be made included): let go and look for the server again.
  lose();
}

void PulseAudioDevice::lose() {
  if (!m_stream && !m_context) return;
  const bool was_playing = m_ready || !m_lost;
  m_ready = false;
  // Let go of on the next turn of the loop, not inside their own callbacks.
  if (m_stream) {
    m_dead.push_back({m_stream, nullptr});
    m_stream = nullptr;
  }
  if (m_context) {
    m_dead.push_back({nullptr, m_context});
    m_context = nullptr;
  }
  m_api->time_restart(m_quietEvent, nullptr);
  After(m_api, m_lostEvent, kLostTick);
  if (!was_playing) return;  // a reconnect that failed: keep looking
  m_lost = true;
  // What was queued but not heard is gone with the server: it is rendered again from the frame heard.
  m_mixer->rewindTo(m_lastHeard);
  m_lostFromFrame = m_mixer->renderedUpTo();
  m_lostSince = std::chrono::steady_clock::now();
  m_nextAttempt = m_lostSince + kReconnectEvery;
  if (m_onChange) m_onChange(false);
}

void PulseAudioDevice::buryDead() {
  for (const Dead& dead : m_dead) {
    if (dead.stream) pa_stream_unref(dead.stream);
    if (dead.context) {
      pa_context_disconnect(dead.context);
      pa_context_unref(dead.context);
    }
  }
  m_dead.clear();
}

void PulseAudioDevice::renderIntoNothing(std::uint64_t until, std::chrono::steady_clock::time_point now) {
  while (m_mixer->renderedUpTo() < until) {
    const int chunk = static_cast<int>(std::min<std::uint64_t>(m_buffer.size(), until - m_mixer->renderedUpTo()));
    m_mixer->render(m_buffer.data(), chunk, now);
  }
}

void PulseAudioDevice::tickWhileLost() {
  buryDead();
  if (m_ending || !m_lost) return;
  const auto now = std::chrono::steady_clock::now();
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - m_lostSince).count();
  const std::uint64_t heard = m_lostFromFrame + static_cast<std::uint64_t>(since) * static_cast<std::uint64_t>(m_rate) / 1'000'000;
  m_lastHeard = heard;
  m_mixer->release(heard);
  m_mixer->rewindTo(m_mixer->outOfDateFrom(heard));
  renderIntoNothing(heard + static_cast<std::uint64_t>(m_rate / 100), now);
  // Looks for the server again every kReconnectEvery.
  if (!m_context && now >= m_nextAttempt) {
    m_nextAttempt = now + kReconnectEvery;
    connect();
  }
  After(m_api, m_lostEvent, kLostTick);
}

std::optional<std::uint64_t> PulseAudioDevice::serverHeardFrame() {
  // The server's own indexes, not libpulse's interpolated time: after a cork and an uncork that one
  // stood still or reported times far off (PulseAudio 16) for the rest of the stream's life.
  const pa_timing_info* info = m_stream ? pa_stream_get_timing_info(m_stream) : nullptr;
  if (!info || info->read_index_corrupt || info->read_index < 0) return std::nullopt;
  if (info->read_index > 0) m_streamMoved = true;
  const auto read_frames = static_cast<std::int64_t>(static_cast<std::uint64_t>(info->read_index) / sizeof(float));
  // Corked, the stream stands at its read index: what the sink took before has played out, and the
  // next frame heard is the one there. Playing, the frame at the read index reaches the ear after the
  // sink's latency; the report itself took its transport time to come, and the stream has gone on
  // since it was made.
  std::int64_t usec = 0;
  if (!m_corked) {
    usec = static_cast<std::int64_t>(info->transport_usec) - static_cast<std::int64_t>(info->sink_usec);
    if (info->playing) usec += static_cast<std::int64_t>(pa_timeval_age(&info->timestamp));
  }
  const std::int64_t frames = read_frames + usec * m_rate / 1'000'000;
  return m_base + static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0));
}

std::uint64_t PulseAudioDevice::heardFrame() {
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t written = m_mixer->renderedUpTo();
  if (const auto server = serverHeardFrame()) {
    // Never backwards (a new report may fall a little short of the last one's estimate). Ahead of
    // what was written the stream ran dry and those frames are gone; a second beyond is a report to
    // distrust, not a place to render up to.
    const std::uint64_t heard =
        std::clamp(*server, m_lastHeard, std::max(m_lastHeard, written + static_cast<std::uint64_t>(m_rate)));
    m_lastHeardAt = now;
    if (heard > m_lastHeard || m_corked) {
      m_lastHeard = heard;
      m_movedAt = now;
    } else if (!m_streamMoved && now - m_movedAt > kStandstill) {
      passOverStandstill(now);
    }
    return m_lastHeard;
  }
  // No report yet (just after a cork or an uncork): the time since the last one, as far as written.
  if (!m_corked) {
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - m_lastHeardAt).count();
    const std::uint64_t estimate = m_lastHeard + static_cast<std::uint64_t>(since) * static_cast<std::uint64_t>(m_rate) / 1'000'000;
    return std::min(estimate, std::max(written, m_lastHeard));
  }
  return m_lastHeard;
}

void PulseAudioDevice::passOverStandstill(std::chrono::steady_clock::time_point now) {
  // The time goes by all the same, and the tones' timeline with it: the mixer goes to the frame of
  // now (what it renders on the way sounds nowhere, as while the server is lost), and that frame is
  // placed where the server stands, so what comes next is heard as soon as the server plays.
  const auto stood = std::chrono::duration_cast<std::chrono::microseconds>(now - m_movedAt).count();
  const std::uint64_t passed = static_cast<std::uint64_t>(stood) * static_cast<std::uint64_t>(m_rate) / 1'000'000;
  const std::uint64_t frame = m_lastHeard + passed;
  m_mixer->rewindTo(frame);
  renderIntoNothing(frame, now);
  m_base += passed;
  m_lastHeard = frame;
  m_movedAt = now;
  ++m_standstills;
}

void PulseAudioDevice::service(std::uint64_t requested_frames) {
  if (!m_ready || m_ending) return;
  const std::uint64_t heard = heardFrame();
  m_mixer->release(heard);
  const std::uint64_t written = m_mixer->renderedUpTo();
  const std::uint64_t from = m_mixer->outOfDateFrom(heard);
  if (from < written) {
    m_mixer->rewindTo(from);
    ++m_rewrites;
  }
  // Everything rendered before is replaced, and the queue is kept full.
  const std::uint64_t until = std::max(heard + static_cast<std::uint64_t>(m_aheadFrames), written + requested_frames);
  if (until > m_mixer->renderedUpTo()) write(m_mixer->renderedUpTo(), until);
}

void PulseAudioDevice::write(std::uint64_t from, std::uint64_t until) {
  const auto now = std::chrono::steady_clock::now();
  while (from < until) {
    const int chunk = static_cast<int>(std::min<std::uint64_t>(m_buffer.size(), until - from));
    m_mixer->render(m_buffer.data(), chunk, now);
    pa_stream_write(m_stream, m_buffer.data(), static_cast<std::size_t>(chunk) * sizeof(float), nullptr,
                    static_cast<std::int64_t>((from - m_base) * sizeof(float)), PA_SEEK_ABSOLUTE);
    from += static_cast<std::uint64_t>(chunk);
  }
}

void PulseAudioDevice::watchQuiet() {
  if (m_ending || !m_ready || m_corked) return;
  // A stream that the server leaves standing asks for nothing; its time is looked at here.
  if (!m_streamMoved) service(0);
  const TimePoint last_render = m_mixer->lastRender();
  const TimePoint quiet_until = m_mixer->lastBusy() + kQuietBeforeSleep;
  if (std::chrono::steady_clock::now() >= quiet_until && last_render >= quiet_until) {
    pa_operation* op = pa_stream_cork(m_stream, 1, nullptr, nullptr);
    if (op) pa_operation_unref(op);
    m_corked = true;
    ++m_sleeps;
    return;
  }
  After(m_api, m_quietEvent, std::chrono::milliseconds(250));
}

void PulseAudioDevice::onWake() {
  PulseAudioDevice& d = *this;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t taken = ::read(m_wakeFd, &count, sizeof count);
  if (d.m_ending || !d.m_ready) return;
  if (d.m_corked) {
    // Where the corked stream stopped is where it goes on; the time corked does not count.
    d.heardFrame();
    pa_operation* op = pa_stream_cork(d.m_stream, 0, nullptr, nullptr);
    if (op) pa_operation_unref(op);
    d.m_corked = false;
    d.m_lastHeardAt = d.m_movedAt = std::chrono::steady_clock::now();
    After(d.m_api, d.m_quietEvent, std::chrono::milliseconds(250));
  }
  d.service(0);
}

void PulseAudioDevice::OnWriteRequest(pa_stream* stream, std::size_t bytes, void* self) {
  auto& d = *static_cast<PulseAudioDevice*>(self);
  if (stream != d.m_stream || d.m_corked) return;
  d.service(bytes / sizeof(float));
}

}  // namespace platform
