/*
 * Builds small synthetic clips with ffmpeg and reads finished videos back as plain numbers,
 * pictures and samples. The clip functions only compose ffmpeg arguments and hand them to Make;
 * their pixel formulas encode position, eye and frame number, so a decoded colour tells where it
 * came from. The readers run ffprobe or ffmpeg through RunCommand and parse its text, or load the
 * raw file it wrote with ReadAll.
 */
#include "workflows/wclips.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/fixtures.h"

namespace vist::test {

namespace {

// Made once under a private name and then published, so tests running in
// parallel never read a half-written clip.
std::string Make(const std::string& name, const std::string& args) {
  return MadeClip(name, "ffmpeg -nostdin -v error -y " + args);
}

// Red tells the eyes apart: 0 to 126 on the left, 129 to 255 on the right. Blue stays within 8
// bits up to frame 63, where the right eye has 4 * 63 + 2 = 254.
const char* const kSbsPattern = "geq=r='if(lt(X,64),2*X,255-2*(X-64))':g='3*Y':b='if(lt(X,64),4*N,4*N+2)'";
const char* const kBeep = "aevalsrc='if(between(t,1,1.08),0.8*sin(2*PI*440*t),0)|if(between(t,1,1.08),0.8*sin(2*PI*440*t),0)':s=44100:d=2";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string SideBySideClip(bool withSound) {
  std::ostringstream a;
  a << "-f lavfi -i \"nullsrc=s=128x48:r=25:d=2,format=gbrp," << kSbsPattern << "\"";
  if (withSound) a << " -f lavfi -i \"" << kBeep << "\" -c:a pcm_s16le";
  // The 4:2:0 format halves the colour resolution, so decoded colours are close to the pattern but
  // not exact. A key frame comes at least every 10 frames.
  a << " -c:v libx264 -crf 1 -g 10 -pix_fmt yuv420p";
  return Make(withSound ? "sbs_sound.mkv" : "sbs.mkv", a.str());
}

// Frame 300 has red 44 and green 64, which CountedFrame turns back into 44 + 256. With sound,
// frame 326 is the last whose value, 32700, fits a 16-bit sample.
std::string CountingClip(int seconds, int rate, bool sound) {
  std::ostringstream a;
  a << "-f lavfi -i \"nullsrc=s=64x48:r=" << rate << ":d=" << seconds
    << ",format=gbrp,geq=r='mod(N,256)':g='64*floor(N/256)':b='0'\"";
  if (sound)
    a << " -f lavfi -i \"aevalsrc='100*(floor(t*" << rate << ")+1)/32768':s=8000:d=" << seconds
      << "\" -c:a pcm_s16le";
  a << " -c:v ffv1 -pix_fmt bgr0";
  return Make("counting_" + std::to_string(seconds) + "s_" + std::to_string(rate) + (sound ? "_sound" : "") + ".mkv",
              a.str());
}

std::string DualStreamClip() {
  const char* first = "-f lavfi -i \"nullsrc=s=64x48:r=5:d=4,format=gbrp,geq=r='N':g='0':b='40'\"";
  const char* second = " -f lavfi -i \"nullsrc=s=64x48:r=5:d=4,format=gbrp,geq=r='N':g='0':b='200'\"";
  // Without the two -map options ffmpeg would keep just one video stream; their order makes the
  // one with blue 40 v:0.
  return Make("dual_stream.mkv", std::string(first) + second + " -map 0 -map 1 -c:v ffv1 -pix_fmt bgr0");
}

std::string LongSideBySideClip() {
  std::ostringstream a;
  a << "-f lavfi -i \"nullsrc=s=128x48:r=25:d=20,format=gbrp," << kSbsPattern << "\""
    << " -f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=20\" -ac 2 -c:a pcm_s16le"
    << " -c:v mpeg4 -q:v 2 -g 10 -pix_fmt yuv420p";
  return Make("sbs_long.avi", a.str());
}

std::string EyeClip(const std::string& name, int frames, const char* rate, bool right, bool sound) {
  std::ostringstream a;
  // nullsrc has no duration here, so trim ends the video after exactly `frames` frames at whatever
  // rate. The tone is endless too, and -shortest stops it with the picture.
  a << "-f lavfi -i \"nullsrc=s=64x48:r=" << rate << ",trim=end_frame=" << frames << ",format=gbrp,geq=r='"
    << (right ? "255-2*X" : "2*X") << "':g='3*Y':b='4*N'\"";
  if (sound) a << " -f lavfi -i \"sine=frequency=440:sample_rate=44100\" -ac 2 -c:a pcm_s16le -shortest";
  a << " -c:v huffyuv -pix_fmt rgb24";
  return Make(name, a.str());
}

// -count_frames decodes the stream instead of trusting a count in the container. Output that does
// not start with a number gives 0.
int ProbeFrames(const std::string& path) {
  std::string out;
  RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
                 path + "'",
             &out);
  return std::atoi(out.c_str());
}

int ProbeStreams(const std::string& path, const char* type) {
  std::string out;
  RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + path + "'", &out);
  int n = 0;
  for (size_t at = out.find(type); at != std::string::npos; at = out.find(type, at + 1)) ++n;
  return n;
}

std::string ProbeCodec(const std::string& path, const char* stream) {
  std::string out;
  RunCommand(std::string("ffprobe -v error -select_streams ") + stream +
                 " -show_entries stream=codec_name -of csv=p=0 '" + path + "'",
             &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

std::string ProbeTag(const std::string& path, const char* stream) {
  std::string out;
  RunCommand(std::string("ffprobe -v error -select_streams ") + stream +
                 " -show_entries stream=codec_tag_string -of csv=p=0 '" + path + "'",
             &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

std::vector<Image> ReadFrames(const std::string& path, const std::string& options) {
  std::vector<Image> frames;
  std::string wh;
  RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x '" + path + "'",
             &wh);
  int w = 0, h = 0;
  // The s=x separator makes the answer read like "128x72"; anything else yields an empty list.
  if (std::sscanf(wh.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return frames;
  const std::string raw = TempDir() + "/frames.rgb";
  // `options` follow the input, so they act on the output. They must not change the picture size,
  // because the raw bytes are cut up by the size probed above.
  if (RunCommand("ffmpeg -nostdin -v error -y -i '" + path + "' " + options + " -f rawvideo -pix_fmt rgb24 '" + raw +
                 "'") != 0)
    return frames;
  const std::string bytes = ReadAll(raw);
  const size_t size = static_cast<size_t>(w) * h * 3;
  // Raw video has no headers: a 64 x 48 frame is simply the next 9216 bytes. An incomplete frame
  // at the end is dropped.
  for (size_t at = 0; at + size <= bytes.size(); at += size) {
    Image img;
    img.CreateFromData(reinterpret_cast<const uint8_t*>(bytes.data() + at), false, w, h, w * 3);
    frames.push_back(std::move(img));
  }
  return frames;
}

std::vector<int16_t> ReadSound(const std::string& path, int rate) {
  const std::string raw = TempDir() + "/sound.pcm";
  std::vector<int16_t> samples;
  if (RunCommand("ffmpeg -nostdin -v error -y -i '" + path + "' -vn -ac 1 -ar " + std::to_string(rate) +
                 " -f s16le '" + raw + "'") != 0)
    return samples;
  const std::string bytes = ReadAll(raw);
  // Two bytes make a sample, and an odd last byte is left out. The plain byte copy below relies on
  // a little-endian machine, matching s16le.
  samples.resize(bytes.size() / 2);
  std::copy(bytes.data(), bytes.data() + samples.size() * 2, reinterpret_cast<char*>(samples.data()));
  return samples;
}

// The index divided by the sample rate is the time in seconds: 105840 at 44100 Hz is 2.4 s, frame
// 60 at 25 fps. The samples widen to int before abs, so -32768 counts as 32768.
long FirstLoud(const std::vector<int16_t>& samples, int threshold) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) > threshold) return static_cast<long>(i);
  return -1;
}

}  // namespace vist::test
