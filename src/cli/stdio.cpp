#include "cli/stdio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "cli/cli.h"
#include "cli/command.h"
#include "image/picture_damage.h"

namespace vist::cli {

namespace {

std::string g_dir;         // the run's temporary folder, made when first needed
std::string g_stdinFile;   // the copy of standard input
std::string g_stdoutFile;  // what goes to standard output at the end
int g_realStdout = -1;     // standard output while descriptor 1 points elsewhere

void MakeDir() {
  if (!g_dir.empty()) return;
  std::error_code ec;
  std::string base = std::filesystem::temp_directory_path(ec).string();
  if (ec || base.empty()) base = "/tmp";
  std::string pattern = base + "/vistereon-cli-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder in " + base + ": " + std::strerror(errno));
  g_dir = pattern;
}

// Points descriptor 1 at `fd`, keeping the real standard output.
void DivertStdout(int fd) {
  if (g_realStdout >= 0) return;
  std::fflush(stdout);
  g_realStdout = dup(1);
  if (g_realStdout >= 0) dup2(fd, 1);
}

void RestoreStdout() {
  if (g_realStdout < 0) return;
  std::fflush(stdout);
  dup2(g_realStdout, 1);
  close(g_realStdout);
  g_realStdout = -1;
}

// A JPEG with a multi-picture index (an APP2 segment "MPF") is an MPO: the
// loader reads both of its views only under that name.
bool HasMpIndex(const std::vector<uint8_t>& b) {
  size_t pos = 2;
  while (pos + 4 <= b.size() && b[pos] == 0xFF) {
    const uint8_t marker = b[pos + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // the picture data starts: no index before it
    const size_t length = (size_t{b[pos + 2]} << 8) | b[pos + 3];
    if (marker == 0xE2 && pos + 8 <= b.size() && std::memcmp(&b[pos + 4], "MPF\0", 4) == 0) return true;
    pos += 2 + length;
  }
  return false;
}

// The name ending the readers route by: pictures by their first bytes; a
// WebM video as .webm (its own decoder goes by the name); anything else
// without one, for FFmpeg to probe.
std::string ExtensionOf(const std::vector<uint8_t>& b) {
  switch (PictureMagicOf(b.data(), b.size())) {
    case PictureMagic::Jpeg: return HasMpIndex(b) ? ".mpo" : ".jpg";
    case PictureMagic::Png: return ".png";
    case PictureMagic::Bmp: return ".bmp";
    case PictureMagic::Gif: return ".gif";
    case PictureMagic::Tiff: return ".tif";
    case PictureMagic::Psd: return ".psd";
    case PictureMagic::Webp: return ".webp";
    case PictureMagic::Unknown: break;
  }
  if (b.size() >= 4 && std::memcmp(b.data(), "\x1A\x45\xDF\xA3", 4) == 0) {
    const std::string head(b.begin(), b.begin() + static_cast<long>(std::min<size_t>(b.size(), 64)));
    if (head.find("webm") != std::string::npos) return ".webm";
  }
  return "";
}

void Replace(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

std::string InputFile(const std::string& arg) {
  if (!IsStdio(arg)) return arg;
  if (!g_stdinFile.empty()) return g_stdinFile;
  if (isatty(0)) throw std::runtime_error("standard input (-) is a terminal: pipe a picture or a video into it");
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(errno));
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (bytes.empty()) throw std::runtime_error("standard input (-) is empty");
  MakeDir();
  const std::string path = g_dir + "/stdin" + ExtensionOf(bytes);
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool written = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int error = errno;
  if (f != nullptr && std::fclose(f) != 0 && written)
    throw std::runtime_error("cannot keep standard input in " + path + ": " + std::strerror(errno));
  if (!written) throw std::runtime_error("cannot keep standard input in " + path + ": " + std::strerror(error));
  g_stdinFile = path;
  return path;
}

std::string OutputFile(const std::string& arg, const std::string& extension) {
  if (!IsStdio(arg)) return arg;
  if (g_stdoutFile.empty()) {
    MakeDir();
    g_stdoutFile = g_dir + "/stdout" + (extension.empty() ? "" : "." + extension);
  }
  // Results and notes the command prints go to standard error from now on.
  DivertStdout(2);
  return g_stdoutFile;
}

void BeginStdio(bool quiet) {
  if (!quiet) return;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  DivertStdout(null);
  close(null);
}

int EndStdio(int status) {
  RestoreStdout();
  const std::string out = g_stdoutFile;
  std::error_code ec;
  if (status == kOk && !out.empty() && std::filesystem::exists(out, ec)) {
    // A reader that went away is an error of this run, not a signal that
    // ends it without a word.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    FILE* in = std::fopen(out.c_str(), "rb");
    std::string failure = in ? "" : std::string("cannot read ") + out + ": " + std::strerror(errno);
    char buffer[1 << 16];
    for (size_t n; failure.empty() && in && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
      for (size_t done = 0; done < n;) {
        const ssize_t w = write(1, buffer + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          failure = std::string("cannot write standard output: ") + std::strerror(errno);
          break;
        }
        done += static_cast<size_t>(w);
      }
    }
    if (in) std::fclose(in);
    std::signal(SIGPIPE, oldPipe);
    if (!failure.empty()) status = Failure(failure);
  }
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
  g_dir.clear();
  g_stdinFile.clear();
  g_stdoutFile.clear();
  return status;
}

std::string NameStdio(std::string reason) {
  Replace(reason, g_stdinFile, "standard input");
  Replace(reason, g_stdoutFile, "standard output");
  Replace(reason, g_dir, "a temporary folder");
  return reason;
}

}  // namespace vist::cli
