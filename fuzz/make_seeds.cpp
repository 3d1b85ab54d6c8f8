// Writes the seed corpora: small valid files of every format, made by the
// same builders the hostile-input tests use.  Usage: make_seeds <folder>;
// each fuzz target reads <folder>/<target name>/.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hostile/hostile_files.h"
#include "workflows/config.h"

using namespace vist::hostile;

namespace {

// Set once in main, before the first Seed call builds a path from it.
std::string g_root;
int g_count = 0;

// Empty bytes count as a failure, because the builders here report trouble by returning nothing.
// The whole run then ends with status 1 instead of leaving a corpus with a gap nobody notices.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::string dir = g_root + "/" + target;
  std::filesystem::create_directories(dir);
  if (bytes.empty() || !WriteFile(dir + "/" + name, bytes)) {
    std::fprintf(stderr, "make_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
    std::exit(1);
  }
  // Counts files written, not distinct pictures: the five MPO files go to three targets and add
  // 15.
  ++g_count;
}

// The load dispatch target takes a leading byte that picks the file ending
// (see fuzz_load_image.cpp: 0 jpg, 1 png, 2 bmp, 3 psd, 4 mpo).
Bytes WithSelector(uint8_t selector, const Bytes& file) {
  // One byte longer than the file, with the selector at index 0 and the file copied from index 1.
  Bytes b(file.size() + 1);
  b[0] = selector;
  std::copy(file.begin(), file.end(), b.begin() + 1);
  return b;
}

// Appends to `out` without clearing it, so the caller passes an empty buffer. A file that opens
// but holds nothing also answers false, which keeps empty bytes away from Seed.
bool ReadFileBytesInto(const std::string& path, Bytes& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return !out.empty();
}

// Encodes a 3 by 2 picture of one opaque colour with the gdk-pixbuf writer named `type`. If that
// writer is missing or fails, the result is empty and Seed stops the program.
Bytes ToolkitFile(const char* type) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
  gdk_pixbuf_fill(pb, 0x336699ff);
  gchar* buf = nullptr;
  gsize size = 0;
  Bytes out;
  if (gdk_pixbuf_save_to_buffer(pb, &buf, &size, type, nullptr, nullptr)) out.assign(buf, buf + size);
  // g_free accepts null, so a failed save needs no branch of its own.
  g_free(buf);
  g_object_unref(pb);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <folder>\n");
    return 2;
  }
  g_root = argv[1];

  std::vector<std::pair<std::string, Bytes>> mpos = {
      {"mm-short.mpo", SmallMpo({})},
      {"ii-long.mpo", SmallMpo({.bigEndian = false, .longIndex = true})},
      {"icc-first.mpo", SmallMpo({.iccFirst = true})},
      {"stray.mpo", SmallMpo({.strayBytes = 5})},
      {"small-right.mpo", SmallMpo({.width = 8, .height = 8, .rightWidth = 4, .rightHeight = 4})},
  };
  std::vector<std::pair<std::string, Bytes>> psds = {
      {"rgb.psd", SmallPsd({})},
      {"rgba-packbits.psd", SmallPsd({.channels = 4, .compression = 1, .resources = true})},
      {"grey16.psd", SmallPsd({.channels = 1, .depth = 16, .mode = 1})},
      {"indexed.psd", SmallPsd({.channels = 1, .mode = 2})},
      {"cmyk.psd", SmallPsd({.channels = 4, .mode = 4, .compression = 1})},
      {"multichannel.psd", SmallPsd({.channels = 3, .mode = 7})},
      {"duotone.psd", SmallPsd({.channels = 1, .mode = 8})},
      {"lab16.psd", SmallPsd({.channels = 3, .depth = 16, .mode = 9})},
  };
  std::vector<std::pair<std::string, Bytes>> filterSets = {
      {"empty.flt", FilterSetFile({})},
      {"three.flt", FilterSetFile({{"Swap", 9, {}, 0, -1},
                                   {"Horizontal Offset", 17, {4.5f}, 10, 20},
                                   {"Crop", 34, {1, 2, 3, 4}, 0, -1}})},
  };

  // The first two targets take the file as it is; only the load dispatch target needs the selector
  // byte in front, 4 here and 3 for the PSD files below.
  for (auto& [name, bytes] : mpos) {
    Seed("fuzz_mpo", name, bytes);
    Seed("fuzz_mpf", name, bytes);
    Seed("fuzz_load_image", name, WithSelector(4, bytes));
  }
  for (auto& [name, bytes] : psds) {
    Seed("fuzz_psd", name, bytes);
    Seed("fuzz_load_image", name, WithSelector(3, bytes));
  }
  for (auto& [name, bytes] : filterSets) Seed("fuzz_filter_set", name, bytes);
  // A whole configuration file and one cut inside its output folder.
  vist::ConfigData config;
  config.windowWidth = 1024;
  config.windowHeight = 700;
  config.settings = {1, 1024, 768, 0, 0, 1};
  config.inputFolder = "/home/user/Pictures/";
  config.outputFolder = "/home/user/Documents/";
  // Alternates 0 and 1 by ID, so neighbouring entries differ and a shift by one would show.
  for (int id = 0; id < vist::kNumStereoFormats; ++id) config.formats[id] = id % 2;
  const Bytes whole = vist::EncodeConfig(config);
  Seed("fuzz_config", "whole.dat", whole);
  // Keeps the first 70 bytes; the encoded configuration must be at least that long for the
  // iterator range to be valid.
  Seed("fuzz_config", "short.dat", Bytes(whole.begin(), whole.begin() + 70));
  // Copies the characters without the string's closing zero, as a text file would hold them.
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  Seed("fuzz_project", "two-videos.prj",
       text("/v/left.avi\n/v/right.avi\n-1\n/v/out/\n/v/two.prj.flt\n12\n1\n"));
  // Covers what the first project does not: CRLF line ends, the same video twice, an empty fourth
  // line and a negative number other than -1.
  Seed("fuzz_project", "3d-crlf.prj", text("/v/sbs.mp4\r\n/v/sbs.mp4\r\n4\r\n\r\n/v/3d.prj.flt\r\n-3\r\n0\r\n"));
  Seed("fuzz_load_image", "small.jpg", WithSelector(0, SmallJpeg(5, 3)));
  Seed("fuzz_load_image", "small.png", WithSelector(1, ToolkitFile("png")));
  Seed("fuzz_load_image", "small.bmp", WithSelector(2, ToolkitFile("bmp")));
  // Tiny clips of the common containers and codecs, made by the ffmpeg tool
  // when it is there (the video target starts from nothing otherwise).
  const struct {
    // The ending of the name also tells ffmpeg which container to write; the options choose only
    // the codecs.
    const char* name;
    const char* options;
  } kClips[] = {{"h264_aac.mp4", "-c:v libx264 -c:a aac"},       {"mpeg4_mp3.avi", "-c:v mpeg4 -c:a libmp3lame"},
                {"vp8_vorbis.webm", "-c:v libvpx -c:a libvorbis"}, {"mpeg2_mp2.ts", "-c:v mpeg2video -c:a mp2"},
                {"mjpeg_pcm.mkv", "-c:v mjpeg -c:a pcm_s16le"}};
  // A working folder for ffmpeg's output. Seed writes its own copy from memory, so the folder can
  // go once the loop is done.
  const std::string clips = g_root + "/clips";
  std::filesystem::create_directories(clips);
  for (const auto& c : kClips) {
    const std::string path = clips + "/" + c.name;
    // Both sources are endless, so -t 0.6 ends the clip: at 5 pictures a second that is 3
    // pictures. -nostdin and -y keep ffmpeg from waiting for an answer.
    const std::string command = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=32x24:rate=5") +
                                " -f lavfi -i sine=frequency=1000:sample_rate=8000 -t 0.6 -ac 1 " + c.options + " " +
                                path + " 2>/dev/null";
    Bytes bytes;
    // A missing tool or encoder gives a non-zero status and just skips that clip, unlike the seeds
    // above, which are required.
    if (std::system(command.c_str()) == 0 && ReadFileBytesInto(path, bytes)) Seed("fuzz_video", c.name, bytes);
  }
  std::filesystem::remove_all(clips);
  std::printf("make_seeds: %d seeds in %s\n", g_count, g_root.c_str());
  return 0;
}
