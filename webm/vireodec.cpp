// Vireodec on FFmpeg: one open file is one Decoder. Pictures and sound are
// pulled separately; packets of the stream not being pulled wait in its
// queue until it is.
//
// Time line: picture k is the one on show at origin + k / rate, where the
// origin is the first picture's time stamp, so a source of variable rate
// comes out at a constant one (pictures repeated or dropped by their time
// stamps). Sound sample s belongs to origin + s / sampleRate: decoded sound
// is placed by its time stamps, sound before the origin is cut, gaps are
// filled with silence.
#include "vireodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <locale.h>

#include <cmath>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "vireo_common.h"

using vireo::AvError;
using vireo::Fail;

namespace {

// Sound read ahead of the caller is kept up to this many bytes of packets;
// beyond it the oldest goes (a caller that never pulls the sound must not
// fill the memory), and the gap it leaves is silence by time stamps.
constexpr int64_t kAudioQueueLimit = 16 << 20;
// A sound block starting this close to where the one before ended simply
// follows it; time stamps in milliseconds jitter by that much.
constexpr double kSoundSlackSeconds = 0.015;
// Sought pictures are looked for from a key frame at least this far before
// them, so that the sound around the landing point is complete.
constexpr double kSeekMarginSeconds = 0.2;
// Rates above this are time-base guesses, not frame rates.
constexpr double kMaxFrameRate = 240;
constexpr int kMaxChannels = 8;
constexpr int kMaxDimension = 16384;

struct Picture {
  AVFrame* frame = nullptr;
  double time = 0;
  double duration = 0;
  bool valid = false;
};

struct Decoder {
  std::string path;
  AVFormatContext* format = nullptr;
  int videoIndex = -1, audioIndex = -1;
  AVCodecContext* videoCodec = nullptr;
  AVCodecContext* audioCodec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* soundFrame = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  int swrFormat = -1, swrRate = 0;
  AVChannelLayout swrLayout{};

  std::deque<AVPacket*> videoQueue, audioQueue;
  int64_t audioQueueBytes = 0;
  bool inputEnded = false, videoFlushed = false, audioFlushed = false, soundEnded = false;
  bool discardAudio = false;

  int width = 0, height = 0;
  double rate = 25;
  double origin = 0;  // seconds
  double duration = 0;
  int channels = 0, sampleRate = 0;

  // Pictures.
  int64_t nextIndex = 0;   // the picture the next grab returns
  int64_t lastIndex = -1;  // the picture last returned
  Picture held, ahead;
  double lastPictureTime = NAN;
  uint8_t* rgb = nullptr;  // converted rows, on an aligned stride with slack
  int rgbStride = 0;

  // Sound: samples (interleaved 16-bit) from sample frame soundNext on.
  std::vector<int16_t> sound;
  size_t soundHead = 0;   // samples of `sound` already handed out
  int64_t soundNext = 0;  // sample frame the next grab starts with
  std::vector<uint8_t> converted;

  ~Decoder() {
    ClearQueues();
    av_frame_free(&held.frame);
    av_frame_free(&ahead.frame);
    av_frame_free(&soundFrame);
    av_packet_free(&packet);
    avcodec_free_context(&videoCodec);
    avcodec_free_context(&audioCodec);
    avformat_close_input(&format);
    sws_freeContext(sws);
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    av_free(rgb);
  }

  void ClearQueues() {
    for (AVPacket*& p : videoQueue) av_packet_free(&p);
    for (AVPacket*& p : audioQueue) av_packet_free(&p);
    videoQueue.clear();
    audioQueue.clear();
    audioQueueBytes = 0;
  }

  int64_t SoundFrames() const { return channels > 0 ? static_cast<int64_t>(sound.size() - soundHead) / channels : 0; }

  double FrameTime(int64_t k) const { return origin + static_cast<double>(k) / rate; }
};

// --- reading ----------------------------------------------------------------

// Reads one packet into the queue of its stream. False at the end of the
// input (or on a read error, which ends it as well).
bool ReadPacket(Decoder& d) {
  if (d.inputEnded) return false;
  AVPacket* p = av_packet_alloc();
  if (p == nullptr || av_read_frame(d.format, p) < 0) {
    av_packet_free(&p);
    d.inputEnded = true;
    return false;
  }
  if (p->stream_index == d.videoIndex) {
    d.videoQueue.push_back(p);
  } else if (p->stream_index == d.audioIndex && d.audioIndex >= 0 && !d.discardAudio) {
    d.audioQueue.push_back(p);
    d.audioQueueBytes += p->size;
    while (d.audioQueueBytes > kAudioQueueLimit && d.audioQueue.size() > 1) {
      d.audioQueueBytes -= d.audioQueue.front()->size;
      av_packet_free(&d.audioQueue.front());
      d.audioQueue.pop_front();
    }
  } else {
    av_packet_free(&p);
  }
  return true;
}

// The next packet of one stream, from its queue or read on; null at the end.
AVPacket* NextPacket(Decoder& d, std::deque<AVPacket*>& queue) {
  while (queue.empty())
    if (!ReadPacket(d)) return nullptr;
  AVPacket* p = queue.front();
  queue.pop_front();
  if (&queue == &d.audioQueue) d.audioQueueBytes -= p->size;
  return p;
}

// Decodes the next picture into `into`. False when the pictures have ended.
bool DecodePicture(Decoder& d, Picture& into) {
  const AVRational tb = d.format->streams[d.videoIndex]->time_base;
  int failures = 0;
  for (;;) {
    const int r = avcodec_receive_frame(d.videoCodec, into.frame);
    if (r == 0) {
      const int64_t ts = into.frame->best_effort_timestamp;
      // A picture without a time follows the one before it.
      double time = ts != AV_NOPTS_VALUE
                        ? static_cast<double>(ts) * av_q2d(tb)
                        : (std::isnan(d.lastPictureTime) ? d.origin : d.lastPictureTime + 1.0 / d.rate);
      const int64_t duration = into.frame->pkt_duration;
      into.time = time;
      into.duration = duration > 0 ? static_cast<double>(duration) * av_q2d(tb) : 0;
      into.valid = true;
      d.lastPictureTime = time;
      return true;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN) && ++failures > 100) return false;  // a stream that only fails
    if (d.videoFlushed) return false;
    AVPacket* p = NextPacket(d, d.videoQueue);
    if (p == nullptr) {
      avcodec_send_packet(d.videoCodec, nullptr);
      d.videoFlushed = true;
      continue;
    }
    // A damaged packet is skipped; the pictures after it still come.
    avcodec_send_packet(d.videoCodec, p);
    av_packet_free(&p);
  }
}

// Makes `held` the picture on show at picture nextIndex: later pictures that
// start by then (to the nearest picture) replace it. False past the end of
// the last picture.
bool Settle(Decoder& d) {
  const double t = d.FrameTime(d.nextIndex);
  const double half = 0.5 / d.rate;
  if (!d.held.valid && !DecodePicture(d, d.held)) return false;
  for (;;) {
    if (!d.ahead.valid && !DecodePicture(d, d.ahead)) break;
    if (d.ahead.time > t + half) break;
    std::swap(d.held, d.ahead);
    d.ahead.valid = false;
  }
  if (d.ahead.valid) return true;
  // The last picture lasts for its own duration, or one picture.
  const double end = d.held.time + (d.held.duration > 0 ? d.held.duration : 1.0 / d.rate);
  return t + half < end;
}

// The held picture as RGB rows of the file's size into `out`.
bool ConvertHeld(Decoder& d, uint8_t* out) {
  const AVFrame* f = d.held.frame;
  d.sws = sws_getCachedContext(d.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), d.width, d.height,
                               AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (d.sws == nullptr) return false;
  uint8_t* dst[4] = {d.rgb, nullptr, nullptr, nullptr};
  int dstStride[4] = {d.rgbStride, 0, 0, 0};
  if (sws_scale(d.sws, f->data, f->linesize, 0, f->height, dst, dstStride) != d.height) return false;
  // The scaler may store past a row's last pixel, so it writes into our
  // padded rows and the caller gets them packed.
  const size_t row = static_cast<size_t>(d.width) * 3;
  for (int y = 0; y < d.height; ++y) memcpy(out + row * y, d.rgb + static_cast<size_t>(d.rgbStride) * y, row);
  return true;
}

// --- sound ------------------------------------------------------------------

// Converts a decoded block into interleaved 16-bit samples at the stream's
// own rate and channel count; answers the sample frames made.
int ConvertSound(Decoder& d, AVFrame* f) {
  if (d.swr == nullptr || d.swrFormat != f->format || d.swrRate != f->sample_rate ||
      av_channel_layout_compare(&d.swrLayout, &f->ch_layout) != 0) {
    swr_free(&d.swr);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, d.channels);
    const int r = swr_alloc_set_opts2(&d.swr, &outLayout, AV_SAMPLE_FMT_S16, d.sampleRate, &f->ch_layout,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    if (r < 0 || swr_init(d.swr) < 0) {
      swr_free(&d.swr);
      return -1;
    }
    d.swrFormat = f->format;
    d.swrRate = f->sample_rate;
    av_channel_layout_uninit(&d.swrLayout);
    av_channel_layout_copy(&d.swrLayout, &f->ch_layout);
  }
  const int room = swr_get_out_samples(d.swr, f->nb_samples);
  if (room <= 0) return 0;
  d.converted.resize(static_cast<size_t>(room) * d.channels * 2);
  uint8_t* out[1] = {d.converted.data()};
  return swr_convert(d.swr, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
}

// Places a converted block whose first sample belongs to sample frame
// `position` (no time: right after what is there).
void PlaceSound(Decoder& d, int frames, bool timed, int64_t position) {
  const int64_t end = d.soundNext + d.SoundFrames();
  const int64_t slack = static_cast<int64_t>(kSoundSlackSeconds * d.sampleRate);
  const int16_t* samples = reinterpret_cast<const int16_t*>(d.converted.data());
  int64_t skip = 0;
  if (timed && position > end + slack) {
    d.sound.insert(d.sound.end(), static_cast<size_t>((position - end) * d.channels), 0);  // a gap: silence
  } else if (timed && position < end - slack) {
    skip = std::min<int64_t>(end - position, frames);  // overlaps what is there, or lies before the start
  }
  d.sound.insert(d.sound.end(), samples + skip * d.channels, samples + static_cast<int64_t>(frames) * d.channels);
}

// Decodes one more block of sound into the queue; false when the sound has
// ended.
bool DecodeSound(Decoder& d) {
  if (d.soundEnded || d.audioCodec == nullptr) return false;
  const AVRational tb = d.format->streams[d.audioIndex]->time_base;
  int failures = 0;
  for (;;) {
    const int r = avcodec_receive_frame(d.audioCodec, d.soundFrame);
    if (r == 0) {
      const int frames = ConvertSound(d, d.soundFrame);
      const int64_t ts = d.soundFrame->best_effort_timestamp;
      const bool timed = ts != AV_NOPTS_VALUE;
      const int64_t position =
          timed ? std::llround((static_cast<double>(ts) * av_q2d(tb) - d.origin) * d.sampleRate) : 0;
      av_frame_unref(d.soundFrame);
      if (frames > 0) PlaceSound(d, frames, timed, position);
      return true;
    }
    if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && ++failures > 100) || d.audioFlushed) {
      d.soundEnded = true;
      return false;
    }
    AVPacket* p = NextPacket(d, d.audioQueue);
    if (p == nullptr) {
      avcodec_send_packet(d.audioCodec, nullptr);
      d.audioFlushed = true;
      continue;
    }
    avcodec_send_packet(d.audioCodec, p);
    av_packet_free(&p);
  }
}

// Decodes until `frames` sample frames wait, or the sound ends.
void FillSound(Decoder& d, int64_t frames) {
  while (d.SoundFrames() < frames && DecodeSound(d)) {
  }
}

// Drops `frames` sample frames from the front.
void TakeSound(Decoder& d, int64_t frames) {
  frames = std::min(frames, d.SoundFrames());
  d.soundHead += static_cast<size_t>(frames * d.channels);
  d.soundNext += frames;
  // Keep the vector short: move the rest to the front once half is used.
  if (d.soundHead > d.sound.size() / 2) {
    d.sound.erase(d.sound.begin(), d.sound.begin() + static_cast<std::ptrdiff_t>(d.soundHead));
    d.soundHead = 0;
  }
}

// --- opening and seeking ----------------------------------------------------

bool OpenCodec(AVFormatContext* format, int index, AVCodecContext*& context) {
  const AVCodecParameters* par = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) return false;
  context = avcodec_alloc_context3(codec);
  if (context == nullptr || avcodec_parameters_to_context(context, par) < 0) return false;
  context->pkt_timebase = format->streams[index]->time_base;
  context->thread_count = 0;
  return avcodec_open2(context, codec, nullptr) >= 0;
}

double RateOf(const AVStream* st) {
  for (AVRational r : {st->avg_frame_rate, st->r_frame_rate}) {
    if (r.num > 0 && r.den > 0) {
      const double v = av_q2d(r);
      if (v > 0 && v <= kMaxFrameRate) return v;
    }
  }
  return 25;
}

// Where the last picture ends, in seconds, read from the packets (nothing is
// decoded) on a second opening of the file: from a key frame a few seconds
// before `estimate` where the file can jump there, else the whole file (a
// file written as a stream tells neither its length nor where its pictures
// are).
double ScanPictureEnd(const std::string& path, int videoIndex, double rate, double estimate) {
  AVFormatContext* f = nullptr;
  if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return NAN;
  double end = NAN;
  AVPacket* p = av_packet_alloc();
  if (p != nullptr && videoIndex < static_cast<int>(f->nb_streams)) {
    const AVRational tb = f->streams[videoIndex]->time_base;
    if (!std::isnan(estimate) && estimate > 3)
      av_seek_frame(f, videoIndex, std::llround((estimate - 3) / av_q2d(tb)), AVSEEK_FLAG_BACKWARD);
    while (av_read_frame(f, p) >= 0) {
      if (p->stream_index == videoIndex) {
        const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (ts != AV_NOPTS_VALUE) {
          // A packet without a duration lasts one picture.
          const double last = static_cast<double>(ts) * av_q2d(tb) +
                              (p->duration > 0 ? static_cast<double>(p->duration) * av_q2d(tb) : 1.0 / rate);
          if (std::isnan(end) || last > end) end = last;
        }
      }
      av_packet_unref(p);
    }
  }
  av_packet_free(&p);
  avformat_close_input(&f);
  return end;
}

// Seconds of pictures, from the first picture to the end of the last. The
// stream's own end is read from its last packets: containers count their
// lengths from time zero, or over all streams, and the first picture may
// come after the sound's first block.
double PictureSeconds(Decoder& d) {
  const AVStream* st = d.format->streams[d.videoIndex];
  const bool known = d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0;
  const double start =
      d.format->start_time != AV_NOPTS_VALUE ? static_cast<double>(d.format->start_time) / AV_TIME_BASE : 0;
  const double estimate = known ? static_cast<double>(d.format->duration) / AV_TIME_BASE + start : NAN;
  const double end = ScanPictureEnd(d.path, d.videoIndex, d.rate, estimate);
  if (!std::isnan(end)) return std::max(0.0, end - d.origin);
  int h = 0, m = 0;
  double s = 0;
  const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
  // The tag is "H:M:S.fraction" in every locale; a host program running under
  // a German one would have sscanf stop at the point. The C locale is taken
  // for this thread only while the tag is read.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const locale_t before = cLocale ? uselocale(cLocale) : nullptr;
  const bool read = tag != nullptr && sscanf(tag->value, "%d:%d:%lf", &h, &m, &s) == 3;
  if (before) uselocale(before);
  if (read) return h * 3600.0 + m * 60.0 + s;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    return static_cast<double>(st->duration) * av_q2d(st->time_base);
  return known ? static_cast<double>(d.format->duration) / AV_TIME_BASE : 0;
}

// Forgets what was decoded: after a jump the next packets are new.
void ResetDecoding(Decoder& d) {
  avcodec_flush_buffers(d.videoCodec);
  if (d.audioCodec != nullptr) avcodec_flush_buffers(d.audioCodec);
  if (d.swr != nullptr) swr_free(&d.swr);
  d.ClearQueues();
  d.held.valid = d.ahead.valid = false;
  d.inputEnded = d.videoFlushed = d.audioFlushed = d.soundEnded = false;
  d.lastPictureTime = NAN;
  d.sound.clear();
  d.soundHead = 0;
}

// Lands on a key frame at or before `frame` (by time stamp, a margin
// before it); answers the picture reached.
int Seek(Decoder& d, int64_t frame, int64_t& reached) {
  if (frame < 0) frame = 0;
  const AVStream* st = d.format->streams[d.videoIndex];
  const double target = d.FrameTime(frame) - kSeekMarginSeconds;
  const double start =
      st->start_time != AV_NOPTS_VALUE ? static_cast<double>(st->start_time) * av_q2d(st->time_base) : d.origin;
  const int64_t ts = std::llround(std::max(target, std::min(start, d.origin)) / av_q2d(st->time_base));
  if (av_seek_frame(d.format, d.videoIndex, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(d.format, d.videoIndex, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
    return Fail(VIREO_SEEK_FAILED, "Unable to seek to frame %lld in %s", static_cast<long long>(frame), d.path.c_str());
  ResetDecoding(d);
  if (!DecodePicture(d, d.held))
    return Fail(VIREO_SEEK_FAILED, "No picture after seeking to frame %lld in %s", static_cast<long long>(frame),
                d.path.c_str());
  reached = std::max<int64_t>(0, std::llround((d.held.time - d.origin) * d.rate));
  d.nextIndex = reached;
  d.lastIndex = reached - 1;
  d.soundNext = std::llround(static_cast<double>(reached) / d.rate * d.sampleRate);
  return VIREO_OK;
}

int Open(Decoder& d, const char* name, VireoStreamInfo* info) {
  d.path = name;
  int r = avformat_open_input(&d.format, name, nullptr, nullptr);
  if (r < 0) return Fail(VIREO_OPEN_FAILED, "Unable to open file: %s (%s)", name, AvError(r).c_str());
  if ((r = avformat_find_stream_info(d.format, nullptr)) < 0)
    return Fail(VIREO_OPEN_FAILED, "Unable to read the streams of %s (%s)", name, AvError(r).c_str());
  d.videoIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (d.videoIndex < 0) return Fail(VIREO_OPEN_FAILED, "No video stream in %s", name);
  if (!OpenCodec(d.format, d.videoIndex, d.videoCodec))
    return Fail(VIREO_OPEN_FAILED, "No decoder for the pictures of %s (%s)", name,
                avcodec_get_name(d.format->streams[d.videoIndex]->codecpar->codec_id));
  d.audioIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, d.videoIndex, nullptr, 0);
  if (d.audioIndex >= 0 && !OpenCodec(d.format, d.audioIndex, d.audioCodec)) {
    avcodec_free_context(&d.audioCodec);  // pictures without their sound, rather than nothing
    d.audioIndex = -1;
  }
  if (d.audioCodec != nullptr) {
    d.channels = d.audioCodec->ch_layout.nb_channels;
    d.sampleRate = d.audioCodec->sample_rate;
    if (d.channels <= 0 || d.channels > kMaxChannels || d.sampleRate <= 0) {
      avcodec_free_context(&d.audioCodec);
      d.audioIndex = -1;
      d.channels = d.sampleRate = 0;
    }
  }
  d.packet = av_packet_alloc();
  d.held.frame = av_frame_alloc();
  d.ahead.frame = av_frame_alloc();
  d.soundFrame = av_frame_alloc();
  if (d.packet == nullptr || d.held.frame == nullptr || d.ahead.frame == nullptr || d.soundFrame == nullptr)
    return Fail(VIREO_NO_MEMORY, "Out of memory opening %s", name);
  d.rate = RateOf(d.format->streams[d.videoIndex]);

  // The first picture fixes the size and the origin of the time line.
  if (!DecodePicture(d, d.held)) return Fail(VIREO_OPEN_FAILED, "No pictures in %s", name);
  d.origin = d.held.time;
  d.width = d.held.frame->width;
  d.height = d.held.frame->height;
  if (d.width <= 0 || d.height <= 0 || d.width > kMaxDimension || d.height > kMaxDimension)
    return Fail(VIREO_OPEN_FAILED, "Pictures of %dx%d in %s cannot be shown", d.width, d.height, name);
  // Rows rounded up to 64 pixels: the scaler's writers store whole groups of
  // pixels past a row's last one.
  const int64_t stride = (static_cast<int64_t>(d.width) + 63) / 64 * 64 * 3;
  d.rgbStride = static_cast<int>(stride);
  d.rgb = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(stride * (d.height + 1) + 64)));
  if (d.rgb == nullptr) return Fail(VIREO_NO_MEMORY, "Out of memory opening %s", name);
  d.duration = PictureSeconds(d);

  info->width = d.width;
  info->height = d.height;
  info->frameRate = static_cast<float>(d.rate);
  info->audioChannels = d.channels;
  info->audioSampleRate = static_cast<float>(d.sampleRate);
  info->duration = static_cast<float>(d.duration);
  return VIREO_OK;
}

Decoder* Of(void* handle) { return static_cast<Decoder*>(handle); }

// A caller's skip in milliseconds: none when absent or not a number, and
// never more than a few centuries (the frame and sample counts stay whole
// numbers).
double SkipMs(const float* skipMs) {
  if (skipMs == nullptr || !std::isfinite(*skipMs)) return 0;
  return std::clamp(static_cast<double>(*skipMs), 0.0, 1e13);
}

}  // namespace

// --- the exports ---------------------------------------------------------------

VIREO_EXPORT int OpenVideo(void** handle, const char* fileName, VireoStreamInfo* info) {
  if (handle == nullptr) return Fail(VIREO_BAD_ARGUMENT, "No handle to open into");
  *handle = nullptr;
  if (fileName == nullptr || info == nullptr) return Fail(VIREO_BAD_ARGUMENT, "No file name or stream information");
  Decoder* d = new (std::nothrow) Decoder;
  if (d == nullptr) return Fail(VIREO_NO_MEMORY, "Out of memory opening %s", fileName);
  int r;
  try {
    r = Open(*d, fileName, info);
  } catch (...) {
    r = Fail(VIREO_NO_MEMORY, "Out of memory opening %s", fileName);
  }
  if (r != VIREO_OK) {
    delete d;
    return r;
  }
  *handle = d;
  return VIREO_OK;
}

VIREO_EXPORT int FreeVideo(void* handle) {
  delete Of(handle);
  return VIREO_OK;
}

VIREO_EXPORT int GrabVideoFrame(void* handle, uint8_t* buffer, int32_t* bytes, float* skipMs) {
  Decoder* d = Of(handle);
  if (d == nullptr || buffer == nullptr || bytes == nullptr) return Fail(VIREO_BAD_ARGUMENT, "No video or no buffer");
  const int64_t need = static_cast<int64_t>(d->width) * d->height * 3;
  if (*bytes < need)
    return Fail(VIREO_BUFFER_TOO_SMALL, "A picture needs %lld bytes, the buffer holds %d", static_cast<long long>(need),
                *bytes);
  const double ms = SkipMs(skipMs);
  const int64_t skip = std::max<int64_t>(0, std::llround(ms * d->rate / 1000.0));
  try {
    for (int64_t i = 0; i <= skip; ++i) {
      if (!Settle(*d)) {
        *bytes = 0;  // the pictures have ended
        return VIREO_OK;
      }
      ++d->nextIndex;
    }
    if (!ConvertHeld(*d, buffer))
      return Fail(VIREO_DECODE_FAILED, "Unable to convert a picture of %s", d->path.c_str());
  } catch (...) {
    return Fail(VIREO_NO_MEMORY, "Out of memory decoding %s", d->path.c_str());
  }
  d->lastIndex = d->nextIndex - 1;
  *bytes = static_cast<int32_t>(need);
  return VIREO_OK;
}

VIREO_EXPORT int GrabAudioData(void* handle, uint8_t* buffer, int32_t* bytes, float* skipMs) {
  Decoder* d = Of(handle);
  if (d == nullptr || bytes == nullptr || *bytes < 0 || (buffer == nullptr && *bytes > 0))
    return Fail(VIREO_BAD_ARGUMENT, "No video or no buffer");
  if (d->audioCodec == nullptr || d->discardAudio) {
    *bytes = 0;
    return VIREO_OK;
  }
  const int frameBytes = 2 * d->channels;
  const int64_t wanted = *bytes / frameBytes;
  const double ms = SkipMs(skipMs);
  int64_t skip = std::llround(ms * d->sampleRate / 1000.0);
  try {
    // Skipped sound is decoded and dropped a block at a time.
    while (skip > 0) {
      FillSound(*d, std::min<int64_t>(skip, d->sampleRate));
      const int64_t n = std::min(skip, d->SoundFrames());
      if (n == 0) break;
      TakeSound(*d, n);
      skip -= n;
    }
    FillSound(*d, wanted);
  } catch (...) {
    return Fail(VIREO_NO_MEMORY, "Out of memory decoding %s", d->path.c_str());
  }
  const int64_t n = std::min(wanted, d->SoundFrames());
  if (n > 0) memcpy(buffer, d->sound.data() + d->soundHead, static_cast<size_t>(n * frameBytes));
  TakeSound(*d, n);
  *bytes = static_cast<int32_t>(n * frameBytes);
  return VIREO_OK;
}

VIREO_EXPORT int GetPlayTime(void* handle, int64_t* timeMs) {
  const Decoder* d = Of(handle);
  if (d == nullptr || timeMs == nullptr) return Fail(VIREO_BAD_ARGUMENT, "No video");
  *timeMs = d->lastIndex >= 0 ? std::llround(static_cast<double>(d->lastIndex) * 1000.0 / d->rate) : 0;
  return VIREO_OK;
}

VIREO_EXPORT int GetFrameIndex(void* handle, int64_t* index) {
  const Decoder* d = Of(handle);
  if (d == nullptr || index == nullptr) return Fail(VIREO_BAD_ARGUMENT, "No video");
  *index = d->lastIndex;
  return VIREO_OK;
}

VIREO_EXPORT int SeekToFrame(void* handle, int64_t frame, int32_t /*flags*/, int64_t* reached) {
  Decoder* d = Of(handle);
  if (d == nullptr || reached == nullptr) return Fail(VIREO_BAD_ARGUMENT, "No video");
  try {
    return Seek(*d, frame, *reached);
  } catch (...) {
    return Fail(VIREO_NO_MEMORY, "Out of memory seeking in %s", d->path.c_str());
  }
}

VIREO_EXPORT int SeekToTime(void* handle, int64_t timeMs, int32_t flags, int64_t* reachedMs) {
  Decoder* d = Of(handle);
  if (d == nullptr || reachedMs == nullptr) return Fail(VIREO_BAD_ARGUMENT, "No video");
  int64_t reached = 0;
  const int r = SeekToFrame(handle, static_cast<int64_t>(std::floor(static_cast<double>(timeMs) / 1000.0 * d->rate)),
                            flags, &reached);
  if (r == VIREO_OK) *reachedMs = std::llround(static_cast<double>(reached) * 1000.0 / d->rate);
  return r;
}

VIREO_EXPORT int SetDiscardAudio(void* handle, int32_t discard) {
  Decoder* d = Of(handle);
  if (d == nullptr) return Fail(VIREO_BAD_ARGUMENT, "No video");
  d->discardAudio = discard != 0;
  if (d->discardAudio) {
    for (AVPacket*& p : d->audioQueue) av_packet_free(&p);
    d->audioQueue.clear();
    d->audioQueueBytes = 0;
  }
  return VIREO_OK;
}

VIREO_EXPORT int GetDiscardAudio(void* handle, int32_t* discard) {
  const Decoder* d = Of(handle);
  if (d == nullptr || discard == nullptr) return Fail(VIREO_BAD_ARGUMENT, "No video");
  *discard = d->discardAudio ? 1 : 0;
  return VIREO_OK;
}

VIREO_EXPORT int GetErrorMessage(char* buffer, int32_t* length) { return vireo::CopyLastError(buffer, length); }
