/*
 * Draws test frames from seeded random pictures and has ffmpeg pack them into a lossless AVI.
 * World builds one wide picture, TextureFrame cuts a window from it, and TextureClip writes such
 * windows as raw video and encodes them. The same height and seed give the same pixels, so a test
 * can call TextureFrame again and compare its bytes with decoded output.
 */
#include "workflows/texture_clips.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>
#include <algorithm>
#include <sstream>

#include "support/fixtures.h"

namespace vist::test {

namespace {

constexpr int kWorldWidth = 1024;
constexpr int kBlobSpacing = 8;

// Smooth blobs of colour (random values on a grid, blended between its
// points) with a little fine noise: blocks of every size have one clear
// match, as in real footage, and no two places of a world look alike.
Image World(int h, uint32_t seed) {
  std::mt19937 rng(seed);
  // The blend reads one point past the pixel's cell, and + 2 covers that even when h is no
  // multiple of 8: h = 70 gives gh = 10, and row 69 reads points 8 and 9.
  const int gw = kWorldWidth / kBlobSpacing + 2, gh = h / kBlobSpacing + 2;
  std::vector<int> grid(static_cast<size_t>(gw) * gh * 3);
  for (int& v : grid) v = static_cast<int>(rng() % 256);
  std::vector<uint8_t> noise(static_cast<size_t>(kWorldWidth) * h * 3);
  for (uint8_t& v : noise) v = static_cast<uint8_t>(rng() % 24);
  return MakeImage(kWorldWidth, h, 3, [&](int x, int y, int c) {
    const int gx = x / kBlobSpacing, gy = y / kBlobSpacing;
    const float fx = static_cast<float>(x % kBlobSpacing) / kBlobSpacing;
    const float fy = static_cast<float>(y % kBlobSpacing) / kBlobSpacing;
    auto at = [&](int i, int j) { return static_cast<float>(grid[(static_cast<size_t>(j) * gw + i) * 3 + c]); };
    const float v = at(gx, gy) * (1 - fx) * (1 - fy) + at(gx + 1, gy) * fx * (1 - fy) +
                    at(gx, gy + 1) * (1 - fx) * fy + at(gx + 1, gy + 1) * fx * fy;
    // The 0.9 leaves room for the noise: at most 229 + 23 = 252, so min() does not flatten bright
    // areas.
    return static_cast<uint8_t>(
        std::min(255, static_cast<int>(v * 0.9f) + noise[(static_cast<size_t>(y) * kWorldWidth + x) * 3 + c]));
  });
}

}  // namespace

Image TextureFrame(int w, int h, const Shot& shot) {
  Image world = World(h, 1000 + shot.world * 17);
  Image frame;
  // Keep offset + w within kWorldWidth: a view 128 wide can start at 896 at the latest.
  Image::CopyFromImagePart(world, frame, w, h, shot.offset, 0);
  return frame;
}

std::string TextureClip(const std::string& name, int w, int h, int frames, const std::function<Shot(int)>& shots,
                        int beepAt) {
  const std::string path = ClipFolder() + "/" + name;
  // The name alone decides reuse, so a clip with other shots, size, length or beep needs a name of
  // its own.
  if (std::filesystem::exists(path)) return path;
  const std::string tag = std::to_string(getpid());
  const std::string raw = path + "." + tag + ".rgb", tmp = path + "." + tag + ".avi";
  {
    // The inner scope closes the stream, so all the bytes are in the file before ffmpeg reads it.
    std::ofstream out(raw, std::ios::binary);
    for (int n = 0; n < frames; ++n) {
      Image f = TextureFrame(w, h, shots(n));
      for (int y = 0; y < h; ++y) out.write(reinterpret_cast<const char*>(f.Row(y)), static_cast<std::streamsize>(w) * 3);
    }
  }
  std::ostringstream a;
  a << "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s " << w << "x" << h << " -r 25 -i '" << raw << "'";
  if (beepAt >= 0) {
    // For beepAt = 60 the tone runs from 2.4 s to 2.48 s. The | in the expression separates the
    // two channels.
    const double t0 = beepAt / 25.0, t1 = (beepAt + 2) / 25.0;
    a << " -f lavfi -i \"aevalsrc='if(between(t," << t0 << "," << t1 << "),0.8*sin(2*PI*440*t),0)|if(between(t," << t0
      << "," << t1 << "),0.8*sin(2*PI*440*t),0)':s=44100:d=" << frames / 25.0 << "\" -c:a pcm_s16le";
  }
  a << " -c:v huffyuv -pix_fmt rgb24 '" << tmp << "'";
  std::string out;
  const int rc = RunCommand(a.str(), &out);
  std::filesystem::remove(raw);
  if (rc != 0) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", out.c_str());
    return "";
  }
  PublishOnce(tmp, path);
  return path;
}

Image LeftHalf(const Image& sbs) {
  Image half;
  Image::CopyFromImagePart(sbs, half, sbs.Width() / 2, sbs.Height(), 0, 0);
  return half;
}

Image RightHalf(const Image& sbs) {
  Image half;
  Image::CopyFromImagePart(sbs, half, sbs.Width() / 2, sbs.Height(), sbs.Width() / 2, 0);
  return half;
}

}  // namespace vist::test
