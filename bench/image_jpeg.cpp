// Our baseline JPEG encoder against libjpeg-turbo called in process at the
// same settings (baseline, 4:4:4, quality 50 = the unscaled Annex K tables,
// the integer DCT, fixed Huffman tables), from the same RGB rows of a
// 3840 x 1080 picture. The ratios come from interleaved rounds (ours, the
// reference form, libjpeg-turbo, again and again) on one thread, CPU time,
// medians; then the same on every thread, wall time.
//   VIST_BENCH_PHOTO=path/to/photo.jpg  picture to scale up (default: the
//   photo of the test data when found, else a synthetic textured picture)
//   VIST_BENCH_ROUNDS=n                 interleaved rounds (default 15)
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#ifdef VIST_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

#include "image/image.h"
#include "image/imagefile.h"
#include "image/jpegencoder.h"
#include "platform/log.h"
#include "platform/memory.h"

namespace {

constexpr int kW = 3840, kH = 1080;

double ProcessCpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

vist::Image& Picture() {
  static vist::Image img = [] {
    vist::Image p;
    const char* photo = std::getenv("VIST_BENCH_PHOTO");
#ifdef VIST_TESTDATA_DIR
    const std::string path = photo ? photo : VIST_TESTDATA_DIR "/real/photo_left.jpg";
#else
    const std::string path = photo ? photo : "";
#endif
    if (vist::LoadImage(path, p) && p.Scale(kW, kH) && p.RemoveAlpha()) {
      std::printf("picture: %s scaled to %dx%d\n", path.c_str(), kW, kH);
      return p;
    }
    std::printf("picture: synthetic %dx%d\n", kW, kH);
    p.CreateRGB(kW, kH);
    uint32_t seed = 1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t* px = p.Row(y) + x * 3;
        for (int c = 0; c < 3; ++c) px[c] = uint8_t((x / 7 + y / 5 + c * 60) % 200 + (seed >> 27));
      }
    return p;
  }();
  return img;
}

std::vector<uint8_t>& OutBuffer() {
  static std::vector<uint8_t> out(vist::JpegEncodeBound(kW, kH));
  return out;
}

size_t Ours() {
  const vist::Image& img = Picture();
  std::vector<uint8_t>& out = OutBuffer();
  return vist::EncodeJpegRgb(kW, kH, img.Row(0), static_cast<size_t>(img.RowStride()), img.BytesPerPixel(),
                             out.data(), out.size());
}

// Today's encoder as first written: the whole picture converted, then one block at a time.
size_t Reference() {
  std::vector<uint8_t> ycc = vist::ConvertToYCbCr(Picture());
  std::vector<uint8_t>& out = OutBuffer();
  return vist::jpeg_detail::EncodeJpegReference(kW, kH, ycc.data(), out.data(), out.size());
}

#ifdef VIST_HAVE_LIBJPEG
size_t Turbo() {
  const vist::Image& img = Picture();
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 50, TRUE);
  for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  c.dct_method = JDCT_ISLOW;
  c.optimize_coding = FALSE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = img.Row(static_cast<int>(c.next_scanline));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return size;
}
#endif

void BM_OurEncoder(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = Ours());
  state.counters["bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_OurEncoder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceForm(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = Reference());
  state.counters["bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_ReferenceForm)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VIST_HAVE_LIBJPEG
void BM_LibjpegTurbo(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = Turbo());
  state.counters["bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Interleaved rounds: each job once per round, in turn, so that a busy
// neighbour slows all of them alike. Medians of per-round ratios to the last job.
[[maybe_unused]] void Interleaved(const char* title, bool cpu, int rounds, const std::vector<std::pair<const char*, std::function<size_t()>>>& jobs) {
  std::vector<std::vector<double>> ms(jobs.size()), ratio(jobs.size());
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> t(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
      const double t0 = cpu ? ProcessCpuMs() : WallMs();
      benchmark::DoNotOptimize(jobs[j].second());
      t[j] = (cpu ? ProcessCpuMs() : WallMs()) - t0;
      ms[j].push_back(t[j]);
    }
    for (size_t j = 0; j < jobs.size(); ++j) ratio[j].push_back(t[j] / t.back());
  }
  std::printf("%s, medians of %d interleaved rounds:\n", title, rounds);
  for (size_t j = 0; j < jobs.size(); ++j)
    std::printf("  %-28s %8.2f ms   ratio to %s %.2f\n", jobs[j].first, Median(ms[j]), jobs.back().first,
                Median(ratio[j]));
  // The row of make bench's closing table (scripts/run-benchmarks.sh).
  if (cpu)
    std::printf("summary|Own JPEG encoder / %s (CPU, one thread)|%.2fx|<= 1.5x\n", jobs.back().first,
                Median(ratio.front()));
}

}  // namespace

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();  // as the program does at start-up
  vist::SetLogSink([](const std::string&) {});
  benchmark::Initialize(&argc, argv);
  Picture();  // made once, outside every timing
  OutBuffer();
  // The fast form is only worth timing if it writes the reference's bytes.
  std::vector<uint8_t> a(OutBuffer().begin(), OutBuffer().begin() + static_cast<long>(Ours()));
  std::vector<uint8_t> b(OutBuffer().begin(), OutBuffer().begin() + static_cast<long>(Reference()));
  std::printf("our stream: %zu bytes, the same as the reference form's: %s\n", a.size(), a == b ? "yes" : "NO");
  if (a != b) return 1;
  benchmark::RunSpecifiedBenchmarks();
#ifdef VIST_HAVE_LIBJPEG
  const char* env = std::getenv("VIST_BENCH_ROUNDS");
  const int rounds = env ? std::max(1, std::atoi(env)) : 15;
  const std::vector<std::pair<const char*, std::function<size_t()>>> jobs = {
      {"ours (fast form)", Ours}, {"ours (reference form)", Reference}, {"libjpeg-turbo", Turbo}};
  {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    Interleaved("JPEG 3840x1080 q50 4:4:4, one thread, CPU time", true, rounds, jobs);
  }
  char title[96];
  std::snprintf(title, sizeof title, "JPEG 3840x1080 q50 4:4:4, %d threads (libjpeg-turbo one), wall time",
                tbb::info::default_concurrency());
  Interleaved(title, false, rounds, jobs);
  std::printf("target: ours (fast form) / libjpeg-turbo <= 1.5 CPU on one thread\n");
#else
  std::printf("libjpeg-turbo's headers were not found at configure time: no ratio\n");
#endif
  benchmark::Shutdown();
  return 0;
}
