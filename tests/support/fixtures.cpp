#include "support/fixtures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include <gtk/gtk.h>

#if defined(__SANITIZE_ADDRESS__)
// Test programs that record whole stacks on every allocation (see the
// sanitizer_options.cpp files) would deadlock in Mesa's llvmpipe, whose JIT
// allocates while holding the unwinder's lock: OpenGL draws with softpipe in
// them and in every program they start.
namespace {
[[maybe_unused]] const int kSoftpipe = setenv("GALLIUM_DRIVER", "softpipe", 0);
}  // namespace
#endif

namespace vist::test {

Image MakeImage(int w, int h, int channels, const std::function<uint8_t(int, int, int)>& f) {
  Image img;
  if (channels == 4) img.CreateRGBA(w, h);
  else img.CreateRGB(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = img.Row(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) p[x * channels + c] = f(x, y, c);
  }
  return img;
}

Image MakeTexture(int w, int h, uint32_t seed, int channels) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> noise(static_cast<size_t>(w) * h);
  for (auto& n : noise) n = static_cast<uint8_t>(rng() & 0x3f);
  return MakeImage(w, h, channels, [&](int x, int y, int c) -> uint8_t {
    if (c == 3) return 255;
    int v = (x * 7 + y * 3 + c * 40) % 192 + noise[static_cast<size_t>(y) * w + x];
    return static_cast<uint8_t>(v);
  });
}

bool SameBytes(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BytesPerPixel() != b.BytesPerPixel()) return false;
  const size_t n = static_cast<size_t>(a.Width()) * a.BytesPerPixel();
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), n) != 0) return false;
  return true;
}

std::string TestDataPath(const std::string& rel) {
  std::filesystem::path p = std::filesystem::path(VIST_TESTDATA_DIR) / rel;
  std::error_code ec;
  return std::filesystem::exists(p, ec) ? p.string() : std::string();
}

std::string TempDir() {
  static std::vector<std::string> made;
  static struct Cleaner {
    ~Cleaner() {
      std::error_code ec;
      for (auto& d : made) std::filesystem::remove_all(d, ec);
    }
  } cleaner;
  char tmpl[] = "/tmp/vistereon-test-XXXXXX";
  const char* d = mkdtemp(tmpl);
  made.emplace_back(d ? d : "/tmp");
  return made.back();
}

FileSizeLimit::FileSizeLimit(long bytes) {
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  previous_ = static_cast<long>(r.rlim_cur);
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  r.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = static_cast<rlim_t>(previous_);
  setrlimit(RLIMIT_FSIZE, &r);
  std::signal(SIGXFSZ, previousHandler_);
}

void PublishOnce(const std::string& made, const std::string& path) {
  // link() fails on an existing name, where rename() would replace the file
  // another process already handed out.
  (void)link(made.c_str(), path.c_str());
  std::error_code ec;
  std::filesystem::remove(made, ec);
}

std::string ClipFolder() {
  const std::string dir = std::string(VIST_BUILD_DIR) + "/test-clips";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string MadeClip(const std::string& name, const std::string& command) {
  const std::string path = ClipFolder() + "/" + name;
  if (std::filesystem::exists(path)) return path;
  const std::string tmp = ClipFolder() + "/tmp." + std::to_string(getpid()) + "." + name;
  std::string out;
  if (RunCommand(command + " '" + tmp + "'", &out) != 0) {
    std::fprintf(stderr, "failed: %s\n%s\n", command.c_str(), out.c_str());
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return "";
  }
  PublishOnce(tmp, path);
  return path;
}

int RunCommand(const std::string& cmd, std::string* out) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool EnsureGtk() {
  // Under a loaded machine the X server can refuse a first connection while
  // other tests connect at the same moment: try a few times before failing.
  static bool ok = [] {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (gtk_init_check(nullptr, nullptr)) return true;
      usleep(200000);
    }
    return false;
  }();
  return ok;
}

namespace {

constexpr const char* kGerman = "de_DE.UTF-8";

// Makes de_DE.UTF-8 once into a folder of its own and points LOCPATH at it;
// answers what went wrong, or "".
std::string MakeGermanLocale() {
  static const std::string problem = [] {
    const std::string dir = TempDir();
    std::string out;
    const int rc = RunCommand("localedef -i de_DE -f UTF-8 '" + dir + "/" + kGerman + "'", &out);
    if (rc != 0) return "localedef could not make " + std::string(kGerman) + " (install the locales package): " + out;
    setenv("LOCPATH", dir.c_str(), 1);  // read by every later setlocale, and by the programs the tests start
    return std::string();
  }();
  return problem;
}

}  // namespace

GermanLocale::GermanLocale(int category) : category_(category) {
  const char* now = std::setlocale(category, nullptr);
  before_ = now ? now : "C";
  if (std::setlocale(category, kGerman) == nullptr) {
    problem_ = MakeGermanLocale();
    if (problem_.empty() && std::setlocale(category, kGerman) == nullptr)
      problem_ = std::string("setlocale refused ") + kGerman + " even after localedef made it";
  }
  active_ = problem_.empty();
}

GermanLocale::~GermanLocale() { std::setlocale(category_, before_.c_str()); }

}  // namespace vist::test
