#include "platform/audio/real_time.h"

#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

// Below a desktop sound server's own threads (PulseAudio runs its at 5, PipeWire at 20 through
// RealtimeKit's default ceiling), above every ordinary thread.
constexpr int kRealTimePriority = 4;
// RealtimeKit grants only threads that limit their own CPU time at real-time priority; a thread that
// ran away would get SIGXCPU instead of freezing the desktop.
constexpr rlim_t kRealTimeCpuLimitUs = 200'000;

bool WithOwnRights() {
  sched_param param{};
  param.sched_priority = kRealTimePriority;
  if (pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur < 1) return false;
  param.sched_priority = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kRealTimePriority));
  return pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

bool FromRealtimeKit() {
  rlimit cpu{};
  if (getrlimit(RLIMIT_RTTIME, &cpu) != 0) return false;
  if (cpu.rlim_max == RLIM_INFINITY || cpu.rlim_max > kRealTimeCpuLimitUs) {
    const rlimit limited{kRealTimeCpuLimitUs, kRealTimeCpuLimitUs};
    if (setrlimit(RLIMIT_RTTIME, &limited) != 0) return false;
  }
  DBusError error;
  dbus_error_init(&error);
  // A private connection: the process's shared one may belong to another library.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  if (!bus) {
    dbus_error_free(&error);
    return false;
  }
  dbus_connection_set_exit_on_disconnect(bus, false);
  bool granted = false;
  if (DBusMessage* call = dbus_message_new_method_call("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                                       "org.freedesktop.RealtimeKit1", "MakeThreadRealtime")) {
    const auto thread = static_cast<dbus_uint64_t>(syscall(SYS_gettid));
    const auto priority = static_cast<dbus_uint32_t>(kRealTimePriority);
    if (dbus_message_append_args(call, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &priority, DBUS_TYPE_INVALID)) {
      // RealtimeKit answers at once or not at all: a second is plenty.
      if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 1000, &error)) {
        granted = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        dbus_message_unref(reply);
      }
    }
    dbus_message_unref(call);
  }
  dbus_error_free(&error);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return granted;
}

}  // namespace

RealTimeGrant AskForRealTime() {
  if (WithOwnRights()) return RealTimeGrant::OwnRights;
  if (FromRealtimeKit()) return RealTimeGrant::RealtimeKit;
  return RealTimeGrant::None;
}

}  // namespace platform
