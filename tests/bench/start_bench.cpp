// Cold start: time from exec to the main window mapped on the X server, and for the program also to
// the moment its keys work (its start-up over, the event loop about to run: the line "ready: " it
// writes on standard error under LUNIRA_REPORT_READY), against a bare Qt window (a menu bar and a
// text area, built by this benchmark in a child of its own, whose keys work once it is mapped). Run in
// turn A B A B in three conditions of the desktop's speech service: running, absent (the client
// library starts one itself) and unreachable (a socket that takes the connection and never answers).
//
//   start_bench PROGRAM DATA_DIR [runs]     (DISPLAY set, SPEECHD_ADDRESS naming a running service)
//
// The program runs from a scratch folder holding a copy of itself and the data files, as a portable
// copy does, with the memory image in place. Method and figures: docs/benchmarks.md.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyleFactory>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int BareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setStyle(QStyleFactory::create("Fusion"));
  QMainWindow window;
  for (const char* title : {"&Program", "&Settings", "&Help"}) window.menuBar()->addMenu(title)->addAction("Item");
  window.setCentralWidget(new QPlainTextEdit);
  window.resize(500, 350);
  window.show();
  return app.exec();
}

// The environment of a child: this process's, with the given names replaced or removed (empty value).
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!changes.count(name)) out.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) out.push_back(name + "=" + value);
  }
  return out;
}

// User and system time of a running process, from /proc.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Starts `argv` in `folder` and returns the milliseconds from the start to the first top-level window
// it maps, or a negative number when none comes within the limit. With `ready_ms`, also the time to
// the line "ready: " on the child's standard error (negative when none came). The child is ended
// politely, then hard.
double TimeToWindow(Display* display, const std::vector<std::string>& argv, const fs::path& folder,
                    const std::vector<std::string>& environment, double* idle_cpu_percent = nullptr,
                    double* ready_ms = nullptr) {
  while (XPending(display)) {
    XEvent stale;
    XNextEvent(display, &stale);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  int report[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (ready_ms) {
    if (pipe2(report, O_CLOEXEC) != 0) {
      std::perror("start_bench: pipe");
      std::exit(1);
    }
    posix_spawn_file_actions_adddup2(&actions, report[1], STDERR_FILENO);
    *ready_ms = -1;
  }
  const fs::path here = fs::current_path();
  fs::current_path(folder);
  pid_t child = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), env.data());
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (report[1] >= 0) close(report[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "start_bench: cannot start %s\n", args[0]);
    std::exit(1);
  }
  const auto since_start = [start] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  double elapsed = -1;
  std::string said;  // the child's standard error so far
  const Clock::time_point limit = start + std::chrono::seconds(15);
  while ((elapsed < 0 || (ready_ms && *ready_ms < 0 && report[0] >= 0)) && Clock::now() < limit) {
    if (!XPending(display)) {
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {report[0], POLLIN, 0}};
      poll(fds, report[0] >= 0 ? 2 : 1, 50);
      if (report[0] >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
        char chunk[4096];
        const ssize_t got = read(report[0], chunk, sizeof chunk);
        if (got <= 0) {
          close(report[0]);
          report[0] = -1;
        } else {
          said.append(chunk, static_cast<std::size_t>(got));
          if (*ready_ms < 0 && (said.rfind("ready: ", 0) == 0 || said.find("\nready: ") != std::string::npos)) {
            *ready_ms = since_start();
          }
        }
      }
      if (!XPending(display)) continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (elapsed < 0 && event.type == MapNotify && !event.xmap.override_redirect) elapsed = since_start();
  }
  if (report[0] >= 0) close(report[0]);
  if (idle_cpu_percent && elapsed >= 0) {
    // The window left alone: the CPU its process uses over 20 s, from 3 s after it showed.
    sleep(3);
    const double before = CpuSeconds(child);
    sleep(20);
    *idle_cpu_percent = 100 * (CpuSeconds(child) - before) / 20;
  }
  kill(child, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return elapsed;
    usleep(50'000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return elapsed;
}

// A socket that takes connections into its queue and never reads from them.
struct SilentService {
  fs::path path;
  int fd = -1;
  explicit SilentService(fs::path where) : path(std::move(where)) {
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 256) != 0) {
      std::perror("start_bench: silent service");
      std::exit(1);
    }
  }
  ~SilentService() {
    close(fd);
    fs::remove(path);
  }
};

// Ends a service the client library started by itself in that runtime folder.
void EndSpawnedService(const fs::path& runtime) {
  const fs::path pid_file = runtime / "speech-dispatcher" / "pid" / "speech-dispatcher.pid";
  for (int i = 0; i < 40 && !fs::exists(pid_file); ++i) usleep(50'000);
  std::ifstream in(pid_file);
  pid_t pid = 0;
  if (in >> pid && pid > 0) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 40 && kill(pid, 0) == 0; ++i) usleep(50'000);
  }
}

struct Figures {
  std::vector<double> program, ready, bare, ratio;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Report(const char* condition, const Figures& f) {
  auto range = [](const std::vector<double>& v) {
    return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
  };
  const auto [pmin, pmax] = range(f.program);
  const auto [rmin, rmax] = range(f.ready);
  const auto [bmin, bmax] = range(f.bare);
  std::printf("| %s | %.1f ms (%.1f–%.1f) | %.1f ms (%.1f–%.1f) | %.1f ms (%.1f–%.1f) | %.2f (%.2f–%.2f) |\n", condition,
              Median(f.program), pmin, pmax, Median(f.ready), rmin, rmax, Median(f.bare), bmin, bmax, Median(f.ratio),
              range(f.ratio).first, range(f.ratio).second);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--bare") return BareWindow(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: start_bench PROGRAM DATA_DIR [runs]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
  const char* running_address = std::getenv("SPEECHD_ADDRESS");
  if (!running_address) {
    std::fprintf(stderr, "start_bench: SPEECHD_ADDRESS must name a running speech service\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "start_bench: no X display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  char scratch_template[] = "/tmp/lunira-start.XXXXXX";
  const fs::path scratch = mkdtemp(scratch_template);
  const fs::path folder = scratch / "program";
  fs::create_directories(folder);
  fs::copy_file(argv[1], folder / "lunira");
  for (const auto& entry : fs::directory_iterator(argv[2])) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".dat" || ext == ".ebt" || ext == ".eky") fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::vector<std::string> program{(folder / "lunira").string()};
  const std::vector<std::string> bare{self, "--bare"};
  SilentService silent(scratch / "silent.sock");

  std::printf("| speech service | program: window mapped | program: ready for keys | bare Qt window mapped "
              "| mapped, ratio pair by pair |\n|---|---|---|---|---|\n");
  struct Condition {
    const char* name;
    int kind;  // 0 running, 1 absent, 2 unreachable
  };
  for (const Condition condition : {Condition{"running", 0}, Condition{"absent (started on demand)", 1},
                                    Condition{"unreachable", 2}}) {
    Figures figures;
    for (int run = -1; run < runs; ++run) {  // run -1 warms the caches and is not counted
      const fs::path runtime = scratch / ("runtime" + std::to_string(condition.kind) + "-" + std::to_string(run + 1));
      fs::create_directories(runtime);
      fs::permissions(runtime, fs::perms::owner_all);
      std::map<std::string, std::string> changes;
      if (condition.kind == 0) changes["SPEECHD_ADDRESS"] = running_address;
      if (condition.kind == 1) {
        changes["SPEECHD_ADDRESS"] = "";
        changes["XDG_RUNTIME_DIR"] = runtime.string();
      }
      if (condition.kind == 2) changes["SPEECHD_ADDRESS"] = "unix_socket:" + silent.path.string();
      changes["LUNIRA_REPORT_READY"] = "1";
      const std::vector<std::string> environment = EnvironmentWith(changes);
      double ready = -1;
      const double a = TimeToWindow(display, program, folder, environment, nullptr, &ready);
      if (condition.kind == 1) EndSpawnedService(runtime);
      const double b = TimeToWindow(display, bare, folder, environment);
      if (a < 0 || b < 0 || ready < 0) {
        std::fprintf(stderr, "start_bench: %s within 15 s\n",
                     a < 0 ? "no program window" : b < 0 ? "no bare window" : "the program was not ready for keys");
        return 1;
      }
      if (run < 0) continue;
      figures.program.push_back(a);
      figures.ready.push_back(ready);
      figures.bare.push_back(b);
      figures.ratio.push_back(a / b);
    }
    Report(condition.name, figures);
  }
  std::printf("(%d pairs each: exec to MapNotify of the first top-level window, and for the program to its "
              "\"ready: \" line)\n\n", runs);

  double program_idle = 0, bare_idle = 0;
  const std::vector<std::string> environment = EnvironmentWith({{"SPEECHD_ADDRESS", running_address}});
  TimeToWindow(display, program, folder, environment, &program_idle);
  TimeToWindow(display, bare, folder, environment, &bare_idle);
  std::printf("CPU with the window idle, nothing sounding (20 s): program %.2f %% of one core, bare Qt window %.2f %%\n",
              program_idle, bare_idle);
  XCloseDisplay(display);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
