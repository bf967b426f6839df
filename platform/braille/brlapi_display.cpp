#include "platform/braille/brlapi_display.h"

#include <brlapi.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cp1250.h"

namespace platform {

namespace {

// Set by the exception handler (an error the daemon reported about an earlier request): the
// connection is given up. The handle is used by the display's thread only.
thread_local bool t_connectionFailed = false;

void OnException(brlapi_handle_t* handle, int error, brlapi_packetType_t type, const void* packet, std::size_t size) {
  char text[256];
  brlapi__strexception(handle, text, sizeof text, error, type, packet, size);
  std::fprintf(stderr, "braille display: %s\n", text);
  t_connectionFailed = true;
}

std::string LastError() {
  char text[256];
  brlapi_strerror_r(&brlapi_error, text, sizeof text);
  return text;
}

// No daemon listening where BrlAPI looks: not an error, the user has no display.
bool NoDaemon() {
  const brlapi_error_t& error = brlapi_error;
  if (error.brlerrno == BRLAPI_ERROR_LIBCERR) {
    return error.libcerrno == ECONNREFUSED || error.libcerrno == ENOENT;
  }
  return error.brlerrno == BRLAPI_ERROR_CONNREFUSED || error.brlerrno == BRLAPI_ERROR_GAIERR;
}

// The row as BrlAPI wants it: UTF-8, exactly `width` characters.
std::string RowText(std::string_view cp1250, int width) {
  std::string row;
  int cells = 0;
  for (char c : cp1250) {
    if (cells == width) break;
    row += static_cast<unsigned char>(c) < 32 ? std::string(" ") : Cp1250ToUtf8(std::string_view(&c, 1));
    ++cells;
  }
  row.append(static_cast<std::size_t>(width - cells), ' ');
  return row;
}

std::optional<BrailleKeyPress> KeyOf(brlapi_keyCode_t code) {
  if ((code & BRLAPI_KEY_TYPE_MASK) != BRLAPI_KEY_TYPE_CMD) return std::nullopt;
  const brlapi_keyCode_t block = code & BRLAPI_KEY_CMD_BLK_MASK;
  const int argument = static_cast<int>(code & BRLAPI_KEY_CMD_ARG_MASK);
  if (block == BRLAPI_KEY_CMD_ROUTE) return BrailleKeyPress{BrailleKey::Route, argument};
  if (block != 0) return std::nullopt;
  switch (code & BRLAPI_KEY_CODE_MASK) {
    case BRLAPI_KEY_CMD_FWINLT:
    case BRLAPI_KEY_CMD_FWINLTSKIP:
      return BrailleKeyPress{BrailleKey::PanLeft, 0};
    case BRLAPI_KEY_CMD_FWINRT:
    case BRLAPI_KEY_CMD_FWINRTSKIP:
      return BrailleKeyPress{BrailleKey::PanRight, 0};
    default:
      return std::nullopt;
  }
}

}  // namespace

BrlapiDisplay::BrlapiDisplay(std::function<void(std::function<void()>)> post,
                             std::function<void(const std::string&)> refused)
    : m_post(std::move(post)),
      m_refused(std::move(refused)),
      m_listener(std::make_shared<std::function<void(const BrailleKeyPress*)>>()),
      m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  m_thread = std::thread([this] { run(); });
}

BrlapiDisplay::~BrlapiDisplay() {
  // Keys already posted find no listener.
  *m_listener = nullptr;
  {
    std::lock_guard lock(m_lock);
    m_ending = true;
  }
  wakeThread();
  if (m_thread.joinable()) m_thread.join();
  if (m_wake >= 0) close(m_wake);
}

void BrlapiDisplay::setListener(std::function<void(const BrailleKeyPress*)> listener) {
  *m_listener = std::move(listener);
}

void BrlapiDisplay::show(std::string_view text, int cursor) {
  const int cells = width();
  if (cells <= 0) return;
  {
    std::lock_guard lock(m_lock);
    m_wanted.text = RowText(text, cells);
    m_wanted.cursor = cursor >= 0 && cursor < cells ? cursor : -1;
    m_wanted.release = false;
  }
  wakeThread();
}

void BrlapiDisplay::release() {
  {
    std::lock_guard lock(m_lock);
    m_wanted.text.reset();
    m_wanted.release = true;
  }
  wakeThread();
}

void BrlapiDisplay::wakeThread() {
  if (m_wake < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

void BrlapiDisplay::notify(std::optional<BrailleKeyPress> key) {
  m_post([listener = m_listener, key] {
    if (*listener) (*listener)(key ? &*key : nullptr);
  });
}

void BrlapiDisplay::run() {
  std::vector<unsigned char> storage(brlapi_getHandleSize());
  auto* handle = reinterpret_cast<brlapi_handle_t*>(storage.data());
  const int fd = brlapi__openConnection(handle, nullptr, nullptr);
  if (fd < 0) {
    if (!NoDaemon()) {
      const std::string reason = LastError();
      m_post([refused = m_refused, reason] {
        if (refused) refused(reason);
      });
    }
    return;
  }
  brlapi__setExceptionHandler(handle, &OnException);
  unsigned int columns = 0;
  unsigned int rows = 0;
  if (brlapi__getDisplaySize(handle, &columns, &rows) < 0 || columns == 0) {
    brlapi__closeConnection(handle);
    return;
  }
  m_width.store(static_cast<int>(columns), std::memory_order_release);
  notify(std::nullopt);

  bool in_front = false;
  bool gone = false;
  while (!gone && !t_connectionFailed) {
    pollfd watched[2] = {{m_wake, POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0 && errno != EINTR) break;
    if (watched[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(m_wake, &count, sizeof count);
    }
    Wanted wanted;
    {
      std::lock_guard lock(m_lock);
      if (m_ending) break;
      wanted = std::move(m_wanted);
      m_wanted = Wanted{};
    }
    if (wanted.release && in_front) {
      brlapi__leaveTtyMode(handle);
      in_front = false;
    }
    if (wanted.text) {
      // The path of the environment (WINDOWPATH on an X desktop): the display is ours while the daemon
      // sees that path in front.
      if (!in_front) in_front = brlapi__enterTtyModeWithPath(handle, nullptr, 0, nullptr) >= 0;
      if (in_front) {
        brlapi_writeArguments_t arguments = BRLAPI_WRITEARGUMENTS_INITIALIZER;
        arguments.regionBegin = 1;
        arguments.regionSize = static_cast<int>(columns);
        arguments.text = wanted.text->c_str();
        arguments.textSize = static_cast<int>(wanted.text->size());
        arguments.charset = const_cast<char*>("UTF-8");
        arguments.cursor = wanted.cursor >= 0 ? wanted.cursor + 1 : BRLAPI_CURSOR_OFF;
        if (brlapi__write(handle, &arguments) < 0) gone = true;
      }
    }
    // Keys: those that came while a write waited for its answer are queued in the library too.
    if (in_front) {
      brlapi_keyCode_t code = 0;
      int got = 0;
      while ((got = brlapi__readKey(handle, 0, &code)) > 0) {
        if (const auto key = KeyOf(code)) notify(key);
      }
      if (got < 0) gone = true;
    } else if (watched[1].revents & (POLLHUP | POLLERR)) {
      gone = true;
    } else if (watched[1].revents & POLLIN) {
      // Outside tty mode nothing is expected; reading finds a closed connection.
      brlapi_keyCode_t code = 0;
      if (brlapi__readKey(handle, 0, &code) < 0) gone = true;
    }
  }
  if (in_front && !gone) brlapi__leaveTtyMode(handle);
  brlapi__closeConnection(handle);
  m_width.store(0, std::memory_order_release);
  if (gone || t_connectionFailed) notify(std::nullopt);
}

}  // namespace platform
