// Small pictures made in the tests, and paths of the test data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "image/image.h"

namespace vist::test {

// An image whose pixel (x, y) channel c is f(x, y, c).
Image MakeImage(int w, int h, int channels, const std::function<uint8_t(int, int, int)>& f);
// A deterministic textured picture (seeded noise over gradients).
Image MakeTexture(int w, int h, uint32_t seed = 1, int channels = 3);
// True when both images have the same size, channels and RGB(A) bytes.
bool SameBytes(const Image& a, const Image& b);
// Pixel channel value.
inline uint8_t Px(const Image& img, int x, int y, int c) { return img.Row(y)[x * img.BytesPerPixel() + c]; }

// ../shared/testdata/<rel>; empty when that folder is absent.
std::string TestDataPath(const std::string& rel);
// A fresh empty temporary folder, removed at exit.
std::string TempDir();
// Gives a file made under the private name `made` the shared name `path`,
// unless a test running in parallel gave it first: the first file made stays,
// so a path once answered always names the same file (a hard link to it, or
// a comparison of inodes, stays true). `made` is gone afterwards.
void PublishOnce(const std::string& made, const std::string& path);
// While alive, no file of this process grows past `bytes`: a write beyond
// fails with EFBIG as a full disk fails, for root as for anyone (a folder's
// permissions do not stop root). SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  long previous_;
  void (*previousHandler_)(int);
};
// VIST_BUILD_DIR/test-clips, where the suite keeps the clips it makes.
std::string ClipFolder();
// The file `name` in ClipFolder(), made on first use by `command` (an ffmpeg
// command line lacking only its output) under a private name and then
// published with PublishOnce, so parallel tests never read a half-written
// file. Empty, with the command's words on stderr, when it fails.
std::string MadeClip(const std::string& name, const std::string& command);
// Runs a command, answers its exit status; output captured into *out.
int RunCommand(const std::string& cmd, std::string* out = nullptr);
// Initialises GTK once (tests run under Xvfb).
bool EnsureGtk();

// While it lives, the locale category (LC_NUMERIC, LC_ALL) of the process is
// German: a decimal comma, as printf and strtod then write and read it. A
// machine without a generated de_DE.UTF-8 gets one made by localedef into a
// temporary folder named by LOCPATH (no root needed; the locale sources come
// with Debian's `locales` package). `Active()` is false, with the reason in
// `Problem()`, when neither way gave one.
class GermanLocale {
 public:
  explicit GermanLocale(int category);
  ~GermanLocale();
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;
  bool Active() const { return active_; }
  const std::string& Problem() const { return problem_; }

 private:
  int category_;
  std::string before_;
  bool active_ = false;
  std::string problem_;
};

}  // namespace vist::test
