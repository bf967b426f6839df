#include "platform/braille/brlapi_display.h"

#include <brlapi.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/c_library.h"
#include "platform/cp1250.h"

namespace platform {

namespace {

// BrlAPI's functions, from its library opened at the first display (LUNIRA_BRLAPI_SONAME, the file
// the build was made against): without it there is no display, and the program goes on.
struct Brlapi {
  decltype(&brlapi_getHandleSize) getHandleSize;
  decltype(&brlapi__openConnection) openConnection;
  decltype(&brlapi__closeConnection) closeConnection;
  decltype(&brlapi__setExceptionHandler) setExceptionHandler;
  decltype(&brlapi__strexception) strexception;
  decltype(&brlapi_strerror_r) strerror_r;
  decltype(&brlapi_error_location) errorLocation;
  decltype(&brlapi__getDisplaySize) getDisplaySize;
  decltype(&brlapi__enterTtyModeWithPath) enterTtyModeWithPath;
  decltype(&brlapi__leaveTtyMode) leaveTtyMode;
  decltype(&brlapi__ignoreKeys) ignoreKeys;
  decltype(&brlapi__acceptKeys) acceptKeys;
  decltype(&brlapi__write) write;
  decltype(&brlapi__readKey) readKey;
};

// The functions, or null when the library or one of them is missing (said once on standard error).
const Brlapi* TheBrlapi() {
  static const Brlapi* const loaded = []() -> const Brlapi* {
    static CLibrary library(LUNIRA_BRLAPI_SONAME);
    static const Brlapi functions{
        library.function<decltype(brlapi_getHandleSize)>("brlapi_getHandleSize"),
        library.function<decltype(brlapi__openConnection)>("brlapi__openConnection"),
        library.function<decltype(brlapi__closeConnection)>("brlapi__closeConnection"),
        library.function<decltype(brlapi__setExceptionHandler)>("brlapi__setExceptionHandler"),
        library.function<decltype(brlapi__strexception)>("brlapi__strexception"),
        library.function<decltype(brlapi_strerror_r)>("brlapi_strerror_r"),
        library.function<decltype(brlapi_error_location)>("brlapi_error_location"),
        library.function<decltype(brlapi__getDisplaySize)>("brlapi__getDisplaySize"),
        library.function<decltype(brlapi__enterTtyModeWithPath)>("brlapi__enterTtyModeWithPath"),
        library.function<decltype(brlapi__leaveTtyMode)>("brlapi__leaveTtyMode"),
        library.function<decltype(brlapi__ignoreKeys)>("brlapi__ignoreKeys"),
        library.function<decltype(brlapi__acceptKeys)>("brlapi__acceptKeys"),
        library.function<decltype(brlapi__write)>("brlapi__write"),
        library.function<decltype(brlapi__readKey)>("brlapi__readKey"),
    };
    if (library.usable()) return &functions;
    std::fprintf(stderr, "braille display: none without BrlAPI: %s\n", library.failure().c_str());
    return nullptr;
  }();
  return loaded;
}

// Set by the exception handler (an error the daemon reported about an earlier request): the
// connection is given up. The handle is used by the display's thread only.
thread_local bool t_connectionFailed = false;

void OnException(brlapi_handle_t* handle, int error, brlapi_packetType_t type, const void* packet, std::size_t size) {
  const Brlapi& api = *TheBrlapi();  // the handler is set only through it
  char text[256];
  api.strexception(handle, text, sizeof text, error, type, packet, size);
  std::fprintf(stderr, "braille display: %s\n", text);
  t_connectionFailed = true;
}

std::string LastError(const Brlapi& api) {
  char text[256];
  api.strerror_r(api.errorLocation(), text, sizeof text);
  return text;
}

// No daemon listening where BrlAPI looks: not an error, the user has no display.
bool NoDaemon(const Brlapi& api) {
  const brlapi_error_t& error = *api.errorLocation();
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

// Enters tty mode on the path of the environment (WINDOWPATH on an X desktop): the display is ours
// while the daemon sees that path in front. Only the keys the program answers come to it; the rest
// stay BRLTTY's own (its menus, its line keys, typing on the display's keyboard).
bool TakeDisplay(const Brlapi& api, brlapi_handle_t* handle) {
  if (api.enterTtyModeWithPath(handle, nullptr, 0, nullptr) < 0) return false;
  const brlapi_keyCode_t panning[] = {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT,
                                      BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT,
                                      BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLTSKIP,
                                      BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRTSKIP};
  const brlapi_keyCode_t routing[] = {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_ROUTE};
  api.ignoreKeys(handle, brlapi_rangeType_all, nullptr, 0);
  api.acceptKeys(handle, brlapi_rangeType_key, panning, 4);
  api.acceptKeys(handle, brlapi_rangeType_command, routing, 1);
  return true;
}

}  // namespace

BrlapiDisplay::BrlapiDisplay(std::function<void(std::function<void()>)> post,
                             std::function<void(const std::string&)> refused)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->post = std::move(post);
  m_shared->refused = std::move(refused);
  m_shared->listener = std::make_shared<std::function<void(const BrailleKeyPress*)>>();
  m_shared->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Without a way to wake the thread there is no display: the thread could not be ended.
  if (m_shared->wake < 0) return;
  m_thread = OwnedThread("brlapi-display", [shared = m_shared] { Run(shared); });
}

BrlapiDisplay::~BrlapiDisplay() {
  // Keys already posted find no listener.
  *m_shared->listener = nullptr;
  {
    std::lock_guard lock(m_shared->lock);
    m_shared->ending = true;
    // A request waiting for a daemon that does not answer returns at once.
    if (m_shared->connection >= 0) shutdown(m_shared->connection, SHUT_RDWR);
  }
  m_shared->wakeThread();
  // Still connecting to a daemon or host that does not answer: the connect is given up.
  m_thread.end();
  if (m_shared->wake >= 0) close(m_shared->wake);
}

void BrlapiDisplay::setListener(std::function<void(const BrailleKeyPress*)> listener) {
  *m_shared->listener = std::move(listener);
}

void BrlapiDisplay::show(std::string_view text, int cursor) {
  const int cells = width();
  if (cells <= 0) return;
  {
    std::lock_guard lock(m_shared->lock);
    m_shared->wanted.text = RowText(text, cells);
    m_shared->wanted.cursor = cursor >= 0 && cursor < cells ? cursor : -1;
    m_shared->wanted.release = false;
  }
  m_shared->wakeThread();
}

void BrlapiDisplay::release() {
  {
    std::lock_guard lock(m_shared->lock);
    m_shared->wanted.text.reset();
    m_shared->wanted.release = true;
  }
  m_shared->wakeThread();
}

void BrlapiDisplay::Shared::wakeThread() const {
  if (wake < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
}

void BrlapiDisplay::Shared::postUnlessEnding(std::function<void()> fn) {
  std::lock_guard guard(lock);
  if (!ending) post(std::move(fn));
}

void BrlapiDisplay::Shared::notify(std::optional<BrailleKeyPress> key) {
  postUnlessEnding([listener = listener, key] {
    if (*listener) (*listener)(key ? &*key : nullptr);
  });
}

void BrlapiDisplay::Run(const std::shared_ptr<Shared>& shared) {
  // BrlAPI writes to its socket without MSG_NOSIGNAL: a daemon gone away must end this connection,
  // not the program.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

  const auto finish = [&shared] {
    std::lock_guard lock(shared->lock);
    shared->connection = -1;
  };
  const Brlapi* const loaded = TheBrlapi();
  if (!loaded) {
    finish();
    return;
  }
  const Brlapi& api = *loaded;
  std::vector<unsigned char> storage(api.getHandleSize());
  auto* handle = reinterpret_cast<brlapi_handle_t*>(storage.data());
  // The one call that can wait without end: BrlAPI connects and waits for the daemon's greeting
  // before it gives out the socket that the destructor could shut down.
  const int fd = RunCancellably([&] { return api.openConnection(handle, nullptr, nullptr); });
  if (fd < 0) {
    if (!NoDaemon(api)) {
      shared->postUnlessEnding([refused = shared->refused, reason = LastError(api)] {
        if (refused) refused(reason);
      });
    }
    finish();
    return;
  }
  {
    std::lock_guard lock(shared->lock);
    shared->connection = fd;
    // The owner ended between the connect and here, too late to shut this socket: every request
    // below returns at once.
    if (shared->ending) shutdown(fd, SHUT_RDWR);
  }
  api.setExceptionHandler(handle, &OnException);
  unsigned int columns = 0;
  unsigned int rows = 0;
  if (api.getDisplaySize(handle, &columns, &rows) < 0 || columns == 0) {
    finish();
    api.closeConnection(handle);
    return;
  }
  shared->width.store(static_cast<int>(columns), std::memory_order_release);
  shared->notify(std::nullopt);

  bool in_front = false;
  bool gone = false;
  while (!gone && !t_connectionFailed) {
    pollfd watched[2] = {{shared->wake, POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0 && errno != EINTR) {
      gone = true;
      break;
    }
    if (watched[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(shared->wake, &count, sizeof count);
    }
    if (watched[1].revents & (POLLHUP | POLLERR)) {
      gone = true;
      break;
    }
    Wanted wanted;
    {
      std::lock_guard lock(shared->lock);
      if (shared->ending) break;
      wanted = std::move(shared->wanted);
      shared->wanted = Wanted{};
    }
    if (wanted.release && in_front) {
      api.leaveTtyMode(handle);
      in_front = false;
    }
    if (wanted.text) {
      if (!in_front) in_front = TakeDisplay(api, handle);
      if (in_front) {
        brlapi_writeArguments_t arguments = BRLAPI_WRITEARGUMENTS_INITIALIZER;
        arguments.regionBegin = 1;
        arguments.regionSize = static_cast<int>(columns);
        arguments.text = wanted.text->c_str();
        arguments.textSize = static_cast<int>(wanted.text->size());
        arguments.charset = const_cast<char*>("UTF-8");
        arguments.cursor = wanted.cursor >= 0 ? wanted.cursor + 1 : BRLAPI_CURSOR_OFF;
        if (api.write(handle, &arguments) < 0) gone = true;
      }
    }
    // Keys: those that came while a write waited for its answer are queued in the library too.
    if (in_front && !gone) {
      brlapi_keyCode_t code = 0;
      int got = 0;
      while ((got = api.readKey(handle, 0, &code)) > 0) {
        if (const auto key = KeyOf(code)) shared->notify(key);
      }
      if (got < 0) gone = true;
    } else if (!gone && (watched[1].revents & POLLIN)) {
      // Outside tty mode nothing is expected; reading finds a closed connection.
      brlapi_keyCode_t code = 0;
      if (api.readKey(handle, 0, &code) < 0) gone = true;
    }
  }
  if (in_front && !gone && !t_connectionFailed) api.leaveTtyMode(handle);
  finish();
  api.closeConnection(handle);
  shared->width.store(0, std::memory_order_release);
  if (gone || t_connectionFailed) shared->notify(std::nullopt);
}

}  // namespace platform
