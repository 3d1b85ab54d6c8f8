/*
 * Makes small test clips with ffmpeg on demand and measures decoded frames and finished files
 * against what is expected. A clip name selects a row of a fixed table, the row becomes an ffmpeg
 * command line, and MadeClip runs it only when the file is not there yet. The frame helpers work
 * on pixels in memory, while the probe helpers run ffprobe on a path and parse its printed text.
 */
#include "video/clips.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/fixtures.h"

namespace vist::test {

namespace {

// With -g 10 a key frame comes at least every 10 frames, so a clip holds several.
const char* const kX264 = "-c:v libx264 -crf 1 -g 10 -pix_fmt yuv420p";
const char* const kMpeg4 = "-c:v mpeg4 -q:v 2 -g 10 -pix_fmt yuv420p";
const char* const kMjpeg = "-c:v mjpeg -q:v 1 -pix_fmt yuvj444p";
const char* const kHuff = "-c:v huffyuv -pix_fmt rgb24";
const char* const kAac = "-c:a aac -b:a 128k";
const char* const kMp3 = "-c:a libmp3lame -b:a 128k";
const char* const kPcm = "-c:a pcm_s16le";

// Built once and kept until exit, so the references Clip hands out stay valid.
const std::vector<ClipSpec>& Table() {
  static const std::vector<ClipSpec> clips = {
      {"h264_aac.mp4", kX264, kAac, "25", 50, false},
      {"h264_2997.mp4", kX264, "", "30000/1001", 60, false},
      {"mpeg4_mp3_2997.avi", kMpeg4, kMp3, "30000/1001", 60, false},
      {"mpeg4.avi", kMpeg4, "", "25", 50, false},
      {"mjpeg_pcm.avi", kMjpeg, kPcm, "25", 50, false},
      {"huffyuv.avi", kHuff, "", "25", 50, true},
      {"huffyuv_pcm_2997.avi", kHuff, kPcm, "30000/1001", 60, true},
      {"mpeg4_mp3.mkv", kMpeg4, kMp3, "25", 50, false},
      {"mpeg4_eac3.mkv", kMpeg4, "-c:a eac3", "25", 50, false},
      {"cinepak.avi", "-c:v cinepak", "", "25", 50, false},
      // Five seconds of sound under few pictures: more PCM than the
      // decoder's audio buffer holds.
      {"mjpeg_pcm_long.avi", kMjpeg, kPcm, "5", 25, false, 5},
  };
  return clips;
}

}  // namespace

const ClipSpec& Clip(const std::string& name) {
  for (const ClipSpec& c : Table())
    if (name == c.name) return c;
  throw std::runtime_error("unknown clip " + name);
}

// Pixel (10, 5) of frame 7 is drawn as red 20, green 15, blue 28. At 64x48 and 60 frames the peaks
// are 126, 141 and 236, so no channel passes 255. An existing file is reused by name alone: after
// changing a row or this command, delete the old clip from ClipFolder().
std::string ClipPath(const std::string& name) {
  const ClipSpec& c = Clip(name);
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=s=64x48:r=" << c.rate << ":d=" << c.seconds
      << ",format=gbrp,geq=r='2*X':g='3*Y':b='4*N'\"";
  // An empty audio string means a silent clip; the pointer itself must not be null.
  if (*c.audio)
    cmd << " -f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=" << c.seconds << "\" -ac 2 " << c.audio;
  // Encoder delay of compressed sound would otherwise shift the pictures by
  // a fraction of a frame, leaving a hole in an AVI's frame index.
  cmd << " " << c.video << " -avoid_negative_ts disabled";
  return MadeClip(c.name, cmd.str());
}

// Drops the padding at the end of each row, so frames with different strides compare equal. The
// height must not be zero.
std::vector<uint8_t> FramePixels(const VideoFrame& f) {
  const size_t row = static_cast<size_t>(f.width) * (f.bitsPerPixel / 8);
  const size_t stride = static_cast<size_t>(f.dataSize / f.height);
  std::vector<uint8_t> out;
  out.reserve(row * f.height);
  for (int y = 0; y < f.height; ++y) out.insert(out.end(), f.data + y * stride, f.data + y * stride + row);
  return out;
}

// Mean absolute difference per channel: 0 is an exact match, and 2 means channels are off by 2 on
// average. Reads three bytes per pixel.
double PatternError(const VideoFrame& f, int frame) {
  double sum = 0;
  const int stride = f.dataSize / f.height;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(f.data[y * stride + x * 3 + c]) - int(ExpectedChannel(frame, x, y, c)));
  return sum / (double(f.width) * f.height * 3);
}

std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& stream) {
  std::string out;
  RunCommand("ffprobe -v error -count_frames -select_streams " + stream +
                 " -show_entries stream=codec_name,codec_tag_string,width,height,nb_read_frames,r_frame_rate,"
                 "duration,sample_rate,channels,bits_per_sample,sample_fmt,time_base,avg_frame_rate -of default=nw=1 '" +
                 path + "'",
             &out);
  std::map<std::string, std::string> m;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first '='; lines without one, such as plain error text, are dropped.
    auto eq = line.find('=');
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return m;
}

double ProbeEndTime(const std::string& path, const std::string& stream) {
  std::string out;
  RunCommand("ffprobe -v error -select_streams " + stream +
                 " -show_entries packet=pts_time,duration_time -of csv=p=0 '" + path + "'",
             &out);
  double end = 0;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    double pts = 0, duration = 0;
    // Keeps the largest end, since packets may be listed out of display order. "1.96,0.04" ends at
    // 2.0; a line without two numbers is skipped, and no usable line gives 0.
    if (sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2 && pts + duration > end) end = pts + duration;
  }
  return end;
}

int ProbeStreamCount(const std::string& path) {
  std::string out;
  RunCommand("ffprobe -v error -show_entries format=nb_streams -of default=nw=1:nk=1 '" + path + "'", &out);
  // Text that does not start with a number yields 0.
  return std::atoi(out.c_str());
}

}  // namespace vist::test
