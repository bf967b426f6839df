#pragma once
// A real-time priority for the thread that renders sound, asked for as desktop sound clients ask:
// with the user's own rights first (root, CAP_SYS_NICE, or RLIMIT_RTPRIO as the audio group grants
// it), else from RealtimeKit over the system bus where it runs. A busy machine then cannot keep the
// thread from its next buffer. Where neither grants it the thread stays as it was.
namespace platform {

enum class RealTimeGrant { None, OwnRights, RealtimeKit };

// For the calling thread. RealtimeKit's answer can take a round trip on the system bus: call it
// before the thread has sound to deliver, not in the middle.
RealTimeGrant AskForRealTime();

}  // namespace platform
