// Cold start: time from exec to the main window mapped on the X server, for the program and for a
// bare Qt window (a menu bar and a text area, built by this benchmark in a child of its own), run in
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
// it maps, or a negative number when none comes within the limit. The child is ended politely, then
// hard.
double TimeToWindow(Display* display, const std::vector<std::string>& argv, const fs::path& folder,
                    const std::vector<std::string>& environment, double* idle_cpu_percent = nullptr) {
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

  const fs::path here = fs::current_path();
  fs::current_path(folder);
  pid_t child = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&child, args[0], nullptr, nullptr, args.data(), env.data());
  fs::current_path(here);
  if (spawned != 0) {
    std::fprintf(stderr, "start_bench: cannot start %s\n", args[0]);
    std::exit(1);
  }
  double elapsed = -1;
  const Clock::time_point limit = start + std::chrono::seconds(15);
  while (elapsed < 0 && Clock::now() < limit) {
    if (!XPending(display)) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 50);
      if (!XPending(display)) continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !event.xmap.override_redirect) {
      elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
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
  std::vector<double> program, bare, ratio;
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
  const auto [bmin, bmax] = range(f.bare);
  std::printf("| %s | %.0f ms (%.0f–%.0f) | %.0f ms (%.0f–%.0f) | %.2f (%.2f–%.2f) |\n", condition,
              Median(f.program), pmin, pmax, Median(f.bare), bmin, bmax, Median(f.ratio), range(f.ratio).first,
              range(f.ratio).second);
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
  // The module with the sound device and the engines goes with the program.
  const fs::path module = fs::path(argv[1]).parent_path() / "lunira-engines.so";
  if (fs::exists(module)) fs::copy_file(module, folder / module.filename());
  for (const auto& entry : fs::directory_iterator(argv[2])) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".dat" || ext == ".ebt" || ext == ".eky") fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::vector<std::string> program{(folder / "lunira").string()};
  const std::vector<std::string> bare{self, "--bare"};
  SilentService silent(scratch / "silent.sock");

  std::printf("| speech service | program | bare Qt window | ratio, pair by pair |\n|---|---|---|---|\n");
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
      const std::vector<std::string> environment = EnvironmentWith(changes);
      const double a = TimeToWindow(display, program, folder, environment);
      if (condition.kind == 1) EndSpawnedService(runtime);
      const double b = TimeToWindow(display, bare, folder, environment);
      if (a < 0 || b < 0) {
        std::fprintf(stderr, "start_bench: no window within 15 s (%s)\n", a < 0 ? "program" : "bare window");
        return 1;
      }
      if (run < 0) continue;
      figures.program.push_back(a);
      figures.bare.push_back(b);
      figures.ratio.push_back(a / b);
    }
    Report(condition.name, figures);
  }
  std::printf("(%d pairs each, exec to MapNotify of the first top-level window)\n\n", runs);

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
