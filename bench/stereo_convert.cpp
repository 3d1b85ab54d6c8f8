// Per-frame cost of converting a 3840 x 1080 "Parallel" picture into other
// layouts (the road `convert` and the video jobs take: Convert3DImage, fast),
// against FFmpeg's stereo3d filter run in this process through libavfilter on
// the same frame, and against the memory floor (one memcpy of the pair).
// Interleaved pairs, medians (bench/pairs.h); run pinned to one core:
//   taskset -c 1 build/bench/bench_stereo_convert
// The two programs do not write the same amount: stereo3d keeps every line
// of both views (an above/below picture twice as high), so the ratio per
// output byte is printed too. Peak resident memory at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pairs.h"
#include "image/image.h"
#include "platform/memory.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"

#include "bench_main.h"

#ifdef VIST_HAVE_AVFILTER
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}
#endif

using namespace vist;

namespace {

constexpr int kW = 3840, kH = 1080;

struct Target {
  int id;
  const char* stereo3dOut;  // stereo3d's output for the same conversion
};
const Target kTargets[] = {
    {kAboveBelow, "ab2l"},     {kInterlaced, "irl"},       {kDLP3D, "chl"},
    {kColourAnaglyph, "arcc"}, {kGreyAnaglyph, "arcg"},
};

Image MakeSource(int channels) {
  Image i;
  if (channels == 4) i.CreateRGBA(kW, kH);
  else i.CreateRGB(kW, kH);
  uint32_t s = 12345;
  for (int y = 0; y < kH; ++y) {
    uint8_t* p = i.Row(y);
    for (int x = 0; x < kW * channels; ++x) {
      s = s * 1664525u + 1013904223u;
      p[x] = static_cast<uint8_t>((x / channels + y) / 8 + (s >> 28));
    }
  }
  return i;
}

#ifdef VIST_HAVE_AVFILTER
// buffer -> stereo3d=sbsl:<out> -> buffersink, one thread.
class Stereo3d {
 public:
  Stereo3d(const Image& src, const char* out) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = 1;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kW, kH,
                  AV_PIX_FMT_RGB24);
    char opts[64];
    std::snprintf(opts, sizeof opts, "sbsl:%s", out);
    AVFilterContext* mid = nullptr;
    ok_ = avfilter_graph_create_filter(&src_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_) >= 0 &&
          avfilter_graph_create_filter(&mid, avfilter_get_by_name("stereo3d"), "s3d", opts, nullptr, graph_) >= 0 &&
          avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                       graph_) >= 0 &&
          avfilter_link(src_, 0, mid, 0) >= 0 && avfilter_link(mid, 0, sink_, 0) >= 0 &&
          avfilter_graph_config(graph_, nullptr) >= 0;
    in_ = av_frame_alloc();
    outFrame_ = av_frame_alloc();
    in_->width = kW;
    in_->height = kH;
    in_->format = AV_PIX_FMT_RGB24;
    ok_ = ok_ && av_frame_get_buffer(in_, 64) >= 0;
    if (ok_)
      for (int y = 0; y < kH; ++y) std::memcpy(in_->data[0] + y * in_->linesize[0], src.Row(y), kW * 3);
  }
  ~Stereo3d() {
    av_frame_free(&in_);
    av_frame_free(&outFrame_);
    avfilter_graph_free(&graph_);
  }
  bool Ok() const { return ok_; }
  // One frame through the filter; the bytes it wrote.
  size_t Run() {
    in_->pts = pts_++;
    if (av_buffersrc_add_frame_flags(src_, in_, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return 0;
    if (av_buffersink_get_frame(sink_, outFrame_) < 0) return 0;
    const size_t bytes = static_cast<size_t>(outFrame_->width) * 3 * outFrame_->height;
    av_frame_unref(outFrame_);
    return bytes;
  }

 private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext *src_ = nullptr, *sink_ = nullptr;
  AVFrame *in_ = nullptr, *outFrame_ = nullptr;
  int64_t pts_ = 0;
  bool ok_ = false;
};
#endif

}  // namespace

int main() {
  KeepFreedPicturesForReuse();  // as the program does at start-up
  const int rounds = bench::Rounds(40);
  const Image src = MakeSource(3);
  std::vector<uint8_t> floorDst(src.DataLength());
  const auto memcpyPair = [&] {
    std::memcpy(floorDst.data(), src.Pixels(), floorDst.size());
    asm volatile("" : : "r"(floorDst.data()) : "memory");
  };
  Image out;
  float aspect = 0;
  size_t ourBytes = 0;
  bool failed = false;
  // VIST_BENCH_ROAD=split times Decode3DImage then Encode3DImage instead
  // (the road of a job that changes the views between the two).
  const char* road = std::getenv("VIST_BENCH_ROAD");
  const bool split = road != nullptr && std::strcmp(road, "split") == 0;
  Image left, right;
  const auto ours = [&](const Image& from, int id) {
    return [&, id] {
      if (split)
        failed = failed || !Decode3DImage(from, left, right, kParallel, true) ||
                 !Encode3DImage(aspect, left, out, nullptr, right, id, true);
      else
        failed = failed || !Convert3DImage(aspect, from, kParallel, out, nullptr, id, true);
      ourBytes = out.DataLength();
    };
  };

  std::printf("Parallel %dx%d into each layout (%s), %d interleaved rounds, medians\n\n", kW, kH,
              split ? "Decode3DImage + Encode3DImage" : "Convert3DImage", rounds);
  std::printf("%-24s %9s %9s %9s %10s %10s %10s\n", "layout", "ours ms", "peer ms", "floor ms", "ours/peer",
              "per byte", "ours/floor");
  // VIST_BENCH_ONLY=<layout name> measures that layout alone.
  const char* only = std::getenv("VIST_BENCH_ONLY");
  const auto wanted = [&](const Target& t) { return only == nullptr || NameOfID(t.id) == only; };
  for (const Target& t : kTargets) {
    if (!wanted(t)) continue;
    const bench::PairResult toFloor = bench::MeasurePairs(rounds, nullptr, ours(src, t.id), memcpyPair);
    double peerMs = 0, ratio = 0, perByte = 0;
#ifdef VIST_HAVE_AVFILTER
    av_log_set_level(AV_LOG_ERROR);
    Stereo3d s3d(src, t.stereo3dOut);
    size_t peerBytes = 0;
    if (s3d.Ok()) {
      const bench::PairResult toPeer =
          bench::MeasurePairs(rounds, nullptr, ours(src, t.id), [&] { peerBytes = s3d.Run(); });
      peerMs = toPeer.peerMs;
      ratio = toPeer.ratio;
      perByte = peerBytes ? ratio * static_cast<double>(peerBytes) / static_cast<double>(ourBytes) : 0;
    }
#endif
    std::printf("%-24s %9.3f %9.3f %9.3f %10.2f %10.2f %10.2f   (stereo3d sbsl:%s)\n", NameOfID(t.id).c_str(),
                toFloor.oursMs, peerMs, toFloor.peerMs, ratio, perByte, toFloor.ratio, t.stereo3dOut);
    const std::string name = NameOfID(t.id);
    if (t.id == kColourAnaglyph || t.id == kGreyAnaglyph)
      PrintSummaryRow(name + " 3840x1080 / memory floor", Figure("%.2fx", toFloor.ratio), "<= 2.0x");
    else if (perByte > 0)
      PrintSummaryRow(name + " 3840x1080 / FFmpeg stereo3d, per output byte", Figure("%.2fx", perByte), "<= 1.0x");
    std::fflush(stdout);
  }
  // The same conversions from a picture with alpha (no peer: stereo3d is
  // given RGB only).
  const Image srcAlpha = MakeSource(4);
  std::printf("\nwith alpha (4 channels), against the floor of the same picture\n");
  for (const Target& t : kTargets) {
    if (!wanted(t)) continue;
    std::vector<uint8_t> dst(srcAlpha.DataLength());
    const bench::PairResult r = bench::MeasurePairs(rounds, nullptr, ours(srcAlpha, t.id), [&] {
      std::memcpy(dst.data(), srcAlpha.Pixels(), dst.size());
      asm volatile("" : : "r"(dst.data()) : "memory");
    });
    std::printf("%-24s %9.3f %9s %9.3f %10s %10s %10.2f\n", NameOfID(t.id).c_str(), r.oursMs, "-", r.peerMs, "-", "-",
                r.ratio);
  }
  std::printf("\npeak resident memory %.1f MiB%s\n", bench::PeakRssMiB(), failed ? "  (A CONVERSION FAILED)" : "");
  return failed ? 1 : 0;
}
