#include "video/ffplayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/parallel.h"
#include "video/pcm.h"
#include "video/scaler.h"

namespace vist {

namespace {

// "H:M:S.fraction", as Matroska writes a stream's DURATION tag, read in the
// "C" locale: under a German one sscanf's %lf would stop at the point.
bool ParseTimecode(const char* text, int& h, int& m, double& s) {
  const CLocaleScope cLocale;
  return std::sscanf(text, "%d:%d:%lf", &h, &m, &s) == 3;
}

constexpr int kDeliveredBits = 16;
// A jump lands this far before the wanted time when there is sound, so that
// the sound packets stored just before the wanted picture are read too.
constexpr double kSoundMargin = 0.5;
// Reading on for the sound of the current frame stops when the pictures read
// early reach this far past it, or at these sizes.
constexpr double kSoundLeadLimit = 3.0;
constexpr size_t kMaxQueuedPackets = 2000;
constexpr int64_t kMaxQueuedBytes = int64_t{256} << 20;


std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The clockwise turn that shows the pictures upright, from the stream's
// display matrix; 0 when it has none or it turns by no multiple of 90.
int ClockwiseTurn(const AVStream* st) {
  const uint8_t* matrix = nullptr;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
  const AVPacketSideData* sd = av_packet_side_data_get(st->codecpar->coded_side_data,
                                                       st->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
  if (sd != nullptr && sd->size >= 9 * 4) matrix = sd->data;
#else
  size_t size = 0;
  matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (size < 9 * 4) matrix = nullptr;
#endif
  if (matrix == nullptr) return 0;
  // The matrix turns anticlockwise by this angle.
  const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(angle)) return 0;
  const long quarters = std::lround(-angle / 90.0);
  if (std::fabs(-angle - 90.0 * static_cast<double>(quarters)) > 1.0) return 0;
  return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

// Rows of a w x h RGB24 picture turned clockwise by `turn` into `dst`.
void TurnRgb(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int turn) {
  const int dstH = turn == 180 ? h : w, dstW = turn == 180 ? w : h;
  ParallelRows(dstH, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
      for (int x = 0; x < dstW; ++x) {
        int sx, sy;
        if (turn == 90) {
          sx = y;
          sy = h - 1 - x;
        } else if (turn == 270) {
          sx = w - 1 - y;
          sy = x;
        } else {
          sx = w - 1 - x;
          sy = h - 1 - y;
        }
        const uint8_t* in = src + static_cast<size_t>(sy) * srcStride + static_cast<size_t>(sx) * 3;
        out[3 * x] = in[0];
        out[3 * x + 1] = in[1];
        out[3 * x + 2] = in[2];
      }
    }
  });
}

}  // namespace

vidPlayFF::vidPlayFF() {
  // FFmpeg's own chatter (warnings about pixel ranges, stream quirks) would
  // drown the program's log; its errors still come through.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  packet_ = av_packet_alloc();
}

vidPlayFF::~vidPlayFF() {
  Close();
  av_packet_free(&packet_);
}

void vidPlayFF::ClearQueue() {
  for (AVPacket*& q : queued_) av_packet_free(&q);
  queued_.clear();
  for (AVPacket*& q : probeSound_) av_packet_free(&q);
  probeSound_.clear();
  queuedBytes_ = 0;
}

void vidPlayFF::Close() {
  ClearQueue();
  av_frame_free(&held_.frame);
  av_frame_free(&ahead_.frame);
  held_ = ahead_ = Picture{};
  decodedFrame = nullptr;
  av_frame_free(&audioFrame_);
  avcodec_free_context(&videoCodecContext);
  avcodec_free_context(&audioCodecContext);
  avformat_close_input(&formatContext);
  FreeCustomIo();
  memory_ = MemoryInput{};
  sws_freeContext(sws_);
  sws_ = nullptr;
  swr_free(&swr_);
  swrFormat_ = -1;
  audioStream = nullptr;
  rgb_.reset();
  rgbStride_ = 0;
  upright_.reset();
  uprightStride_ = 0;
  rotation_ = 0;
  pcm_ = {};
  video.data = nullptr;
  video.dataSize = 0;
  audio.data = nullptr;
  audio.capacity = audio.used = 0;
  audio.consumed = 1;
  lengthFrames = 0;
  frameRate = 0;
  isOpen = 0;
  hasAudio = 0;
  nextSample = SAMPLE_NONE;
  inputEnded_ = videoFlushed_ = needKey_ = probing_ = heldConverted_ = false;
}

WaveFormat& vidPlayFF::GetAudioFormat(WaveFormat& format) {
  format = WaveFormat{};
  if (hasAudio) {
    format.channels = static_cast<uint16_t>(channels);
    format.samplesPerSec = static_cast<uint32_t>(sampleRate);
    format.avgBytesPerSec = static_cast<uint32_t>(channels * sampleRate * 2);
    format.blockAlign = static_cast<uint16_t>(channels * 2);
    format.bitsPerSample = kDeliveredBits;
  }
  return format;
}

// Opens the decoder of the sound stream; on failure `problem` says why.
bool vidPlayFF::OpenAudio(std::string& problem) {
  AVStream* st = formatContext->streams[audioStreamIndex];
  const AVCodecParameters* par = st->codecpar;
  switch (par->format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P: bitsPerSample = 8; break;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: bitsPerSample = 16; break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P: bitsPerSample = 32; break;
    default: bitsPerSample = -1;
  }
  sampleRate = par->sample_rate;
  channels = par->ch_layout.nb_channels;
  const char* name = avcodec_get_name(par->codec_id);
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (par->codec_id == AV_CODEC_ID_NONE) {
    problem = "the sound of this file cannot be decoded: its format is unknown to FFmpeg";
    return false;
  }
  if (codec == nullptr) {
    problem = std::string("the sound of this file (") + name +
              ") cannot be decoded: the installed FFmpeg has no decoder for it";
    return false;
  }
  audioCodecName_ = codec->name;
  if (sampleRate <= 0 || channels <= 0) {
    problem = std::string("the sound of this file (") + name +
              ") cannot be decoded: its sample rate or channels are unknown";
    return false;
  }
  audioCodecContext = avcodec_alloc_context3(codec);
  int r = audioCodecContext == nullptr ? AVERROR(ENOMEM) : avcodec_parameters_to_context(audioCodecContext, par);
  if (r >= 0) {
    audioCodecContext->workaround_bugs = FF_BUG_AUTODETECT;
    audioCodecContext->err_recognition = AV_EF_CAREFUL;
    audioCodecContext->pkt_timebase = st->time_base;
    r = avcodec_open2(audioCodecContext, codec, nullptr);
  }
  if (r < 0) {
    problem = std::string("the sound of this file (") + name + ") cannot be decoded: " + ErrorText(r);
    avcodec_free_context(&audioCodecContext);
    return false;
  }
  audioStream = st;
  return true;
}

// Opens the picture decoder and the RGB rows; on failure `err` says why.
bool vidPlayFF::OpenVideo(char* err) {
  AVStream* vst = formatContext->streams[videoStreamIndex];
  const char* name = avcodec_get_name(vst->codecpar->codec_id);
  const AVCodec* codec = avcodec_find_decoder(vst->codecpar->codec_id);
  if (vst->codecpar->codec_id == AV_CODEC_ID_NONE) {
    VideoError(err, "Unable to decode the video of this file: its format is unknown to FFmpeg.");
    return false;
  }
  if (codec == nullptr) {
    VideoError(err, "Unable to decode the video of this file (%s): the installed FFmpeg has no decoder for it.",
               name);
    return false;
  }
  videoCodecName_ = codec->name;
  videoCodecContext = avcodec_alloc_context3(codec);
  int r = videoCodecContext == nullptr ? AVERROR(ENOMEM)
                                       : avcodec_parameters_to_context(videoCodecContext, vst->codecpar);
  if (r >= 0) {
    // Big pictures decode at a fraction of the speed on one core: let the
    // decoder use every core, by frames where the codec allows it (the
    // pictures come out the same, a few frames later) and by slices.
    videoCodecContext->thread_count = 0;
    videoCodecContext->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    videoCodecContext->pkt_timebase = vst->time_base;
    r = avcodec_open2(videoCodecContext, codec, nullptr);
  }
  if (r < 0) {
    VideoError(err, "Unable to decode the video of this file (%s): %s.", name, ErrorText(r).c_str());
    return false;
  }
  if (videoCodecContext->width <= 0 || videoCodecContext->height <= 0) {
    VideoError(err, "Unable to decode the video of this file (%s): its picture size is unknown.", name);
    return false;
  }
  return true;
}

bool vidPlayFF::OpenFromMemory(const uint8_t* data, size_t size, int32_t& lengthOut, const OpenOptions& options,
                               char* err) {
  if (isOpen || formatContext != nullptr) Close();
  memory_ = MemoryInput{data, size, 0};
  return Open("memory", lengthOut, options, err);
}

// The custom I/O of a file in memory: reads and seeks within the bytes.
int vidPlayFF::ReadMemory(void* opaque, uint8_t* buffer, int size) {
  auto& m = *static_cast<MemoryInput*>(opaque);
  const size_t n = std::min(static_cast<size_t>(std::max(size, 0)), m.size - m.position);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buffer, m.data + m.position, n);
  m.position += n;
  return static_cast<int>(n);
}

int64_t vidPlayFF::SeekMemory(void* opaque, int64_t offset, int whence) {
  auto& m = *static_cast<MemoryInput*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(m.size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(m.position); break;
    case SEEK_END: base = static_cast<int64_t>(m.size); break;
    default: return AVERROR(EINVAL);
  }
  if (offset > static_cast<int64_t>(m.size) - base || offset < -base) return AVERROR(EINVAL);
  m.position = static_cast<size_t>(base + offset);
  return static_cast<int64_t>(m.position);
}

bool vidPlayFF::OpenInput(const char* name, int* code) {
  int ignored = 0;
  int& result = code ? *code : ignored;
  if (memory_.data == nullptr) return (result = avformat_open_input(&formatContext, name, nullptr, nullptr)) == 0;
  result = AVERROR(ENOMEM);
  FreeCustomIo();
  memory_.position = 0;
  constexpr int kIoBufferSize = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  formatContext = avformat_alloc_context();
  if (buffer != nullptr && formatContext != nullptr)
    customIo_ = avio_alloc_context(buffer, kIoBufferSize, 0, &memory_, &vidPlayFF::ReadMemory, nullptr,
                                   &vidPlayFF::SeekMemory);
  if (customIo_ == nullptr) {
    av_free(buffer);
    avformat_free_context(formatContext);
    formatContext = nullptr;
    return false;
  }
  formatContext->pb = customIo_;
  formatContext->flags |= AVFMT_FLAG_CUSTOM_IO;
  if ((result = avformat_open_input(&formatContext, nullptr, nullptr, nullptr)) != 0) {  // frees the context
    FreeCustomIo();
    return false;
  }
  return true;
}

void vidPlayFF::FreeCustomIo() {
  if (customIo_ == nullptr) return;
  av_freep(&customIo_->buffer);
  avio_context_free(&customIo_);
}

bool vidPlayFF::Open(const char* name, int32_t& lengthOut, const OpenOptions& options, char* err) {
  Log("UTF16 filename input: %s\n", name);
  Log("UTF8 filename output: %s\n", name);
  if (isOpen || formatContext != nullptr) Close();
  audioFirst = 1;
  audioToCaller = options.audioToCaller;
  hasAudio = 0;
  framesDecoded = 0;
  videoCodecName_.clear();
  audioCodecName_ = "No audio";
  soundProblem_.clear();
  path_ = name;

  // FFmpeg's cause goes after the name, as the WebM decoder gives its own.
  if (int code = 0; !OpenInput(name, &code)) {
    VideoError(err, "Unable to open file: %s (%s)", name, ErrorText(code).c_str());
    return false;
  }
  if (avformat_find_stream_info(formatContext, nullptr) < 0) {
    VideoError(err, "Couldn't find stream information.");
    Close();
    return false;
  }
  av_dump_format(formatContext, 0, name, 0);
  videoStreamIndex = audioStreamIndex = -1;
  std::vector<int32_t> videos;
  for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
    const AVStream* st = formatContext->streams[i];
    const AVMediaType t = st->codecpar->codec_type;
    // A cover picture is a video stream of one picture, not the video.
    if (t == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      videos.push_back(static_cast<int32_t>(i));
    if (t == AVMEDIA_TYPE_AUDIO && audioStreamIndex < 0) audioStreamIndex = static_cast<int32_t>(i);
  }
  // The video stream the system's decoder would pick: the one `streamSelect`
  // counts to (the two players of a dual-stream file take one each), the
  // first where there are not that many.
  if (!videos.empty())
    videoStreamIndex = options.streamSelect > 0 && static_cast<size_t>(options.streamSelect) < videos.size()
                           ? videos[static_cast<size_t>(options.streamSelect)]
                           : videos.front();
  if (videoStreamIndex < 0) {
    VideoError(err, "Couldn't find video stream.");
    Close();
    return false;
  }

  DiscardOtherStreams();
  if (audioStreamIndex < 0) {
    Log("Audio stream not found. Continuing without audio.\n");
  } else {
    hasAudio = OpenAudio(soundProblem_) ? 1 : 0;
    if (!hasAudio) {
      soundProblem_[0] = 'T';
      Log("%s. Continuing without audio.\n", soundProblem_.c_str());
    }
  }
  if (!OpenVideo(err)) {
    Close();
    return false;
  }

  AVStream* vst = formatContext->streams[videoStreamIndex];
  AVRational rate = av_guess_frame_rate(formatContext, vst, nullptr);
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  rate_ = av_q2d(rate);
  frameRate = static_cast<float>(rate_);
  lengthFrames = ComputeLength();
  lengthOut = lengthFrames;
  if (formatContext == nullptr) {
    VideoError(err, "Unable to open file: %s", name);
    Close();
    return false;
  }
  vst = formatContext->streams[videoStreamIndex];  // the file may have been opened again
  rotation_ = ClockwiseTurn(vst);
  if (rotation_ != 0) Log("Pictures are turned by %d degrees clockwise to stand upright.\n", rotation_);

  held_.frame = av_frame_alloc();
  ahead_.frame = av_frame_alloc();
  audioFrame_ = av_frame_alloc();
  if (held_.frame == nullptr || ahead_.frame == nullptr || audioFrame_ == nullptr) {
    VideoError(err, "Unable to allocate RGB storage.\n");
    Close();
    return false;
  }

  const int w = videoCodecContext->width, h = videoCodecContext->height;
  const bool sideways = rotation_ == 90 || rotation_ == 270;
  if (!AllocateRgb(sideways ? h : w, sideways ? w : h)) {
    VideoError(err, "Unable to allocate RGB storage.\n");
    Close();
    return false;
  }
  Log("Initialised input video buffer size %d at %p\n", video.dataSize, static_cast<void*>(rgb_.get()));
  video.bitsPerPixel = 24;
  video.width = sideways ? h : w;
  video.height = sideways ? w : h;
  video.pixelAspect = 1.0f;
  video.swapRedBlue = 0;
  video.flipVertical = 0;
  video.consumed = 1;
  video.startTime = video.endTime = 0;
  video.startValid = video.endValid = 0;
  frameDuration = static_cast<int64_t>(static_cast<int>(1000.0 / frameRate));
  videoClock_ = 0;

  audio.startTime = audio.endTime = 0;
  audio.startValid = audio.endValid = 0;
  audio.busy = 0;
  // No block is waiting yet: "consumed" says the slot is empty, so that a
  // caller asking for audio before any was decoded is told to take video.
  audio.consumed = 1;
  audio.capacity = kAudioBufferSize;
  pcm_.assign(kAudioBufferSize, 0);
  audio.data = pcm_.data();
  audio.used = 0;
  Log("Initialised input audio buffer size %d at %p\n", kAudioBufferSize, static_cast<void*>(pcm_.data()));

  // The first picture fixes the time line. The sound read on the way waits
  // until then, because its place depends on it.
  ResetPosition(0, false);
  probing_ = true;
  const bool first = ReadPicture(held_);
  probing_ = false;
  if (!first) {
    VideoError(err, "Unable to decode the video of this file (%s): no picture could be decoded.",
               videoCodecName_.c_str());
    Close();
    return false;
  }
  origin_ = held_.time;
  soundStart_ = origin_;
  for (AVPacket*& q : probeSound_) {
    DecodeAudioFrame(q);
    av_packet_free(&q);
  }
  probeSound_.clear();
  isOpen = 1;
  return true;
}

// Where the last picture ends (seconds), decoded from the last seconds of
// the file: for containers whose durations are estimates (MPEG program and
// transport streams, whose packets often carry no presentation time). NaN
// when it cannot be found; the reading position is then anywhere.
double vidPlayFF::ScanPictureEnd() {
  const AVStream* st = formatContext->streams[videoStreamIndex];
  if (formatContext->duration == AV_NOPTS_VALUE) return NAN;
  const double estimate = static_cast<double>(formatContext->duration) / AV_TIME_BASE +
                          (formatContext->start_time != AV_NOPTS_VALUE
                               ? static_cast<double>(formatContext->start_time) / AV_TIME_BASE
                               : 0);
  const AVRational tb = st->time_base;
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return NAN;
  double end = NAN, previous = NAN;
  auto take = [&] {
    while (avcodec_receive_frame(videoCodecContext, frame) == 0) {
      const int64_t ts = frame->best_effort_timestamp;
#if LIBAVUTIL_VERSION_MAJOR >= 58
      const int64_t duration = frame->duration;
#else
      const int64_t duration = frame->pkt_duration;
#endif
      // A picture without a time follows the one before it.
      const double time = ts != AV_NOPTS_VALUE ? static_cast<double>(ts) * av_q2d(tb) : previous + 1.0 / rate_;
      if (!std::isnan(time)) {
        const double last = time + (duration > 0 ? static_cast<double>(duration) * av_q2d(tb) : 1.0 / rate_);
        if (std::isnan(end) || last > end) end = last;
        previous = time;
      }
      av_frame_unref(frame);
    }
  };
  for (double back : {3.0, 30.0}) {
    const int64_t ts = std::llround((estimate - back) / av_q2d(tb));
    if (av_seek_frame(formatContext, videoStreamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) break;
    avcodec_flush_buffers(videoCodecContext);
    bool key = false;
    while (av_read_frame(formatContext, packet_) >= 0) {
      if (packet_->stream_index == videoStreamIndex && (key || (packet_->flags & AV_PKT_FLAG_KEY))) {
        key = true;
        avcodec_send_packet(videoCodecContext, packet_);
        take();
      }
      av_packet_unref(packet_);
    }
    avcodec_send_packet(videoCodecContext, nullptr);
    take();
    avcodec_flush_buffers(videoCodecContext);
    if (!std::isnan(end)) break;
  }
  av_frame_free(&frame);
  return end;
}

// Exact length: the stream's duration (not whole seconds) times the output
// rate; the container's frame count where it agrees within a frame, as it
// does for every source of constant rate. Where the container only
// estimates its duration, the last packets tell where the pictures end, and
// the file is read from its start again.
int32_t vidPlayFF::ComputeLength() {
  double seconds = 0;
  int h = 0, m = 0;
  double s = 0;
  const bool estimated = formatContext->duration_estimation_method != AVFMT_DURATION_FROM_STREAM &&
                         formatContext->pb != nullptr && (formatContext->pb->seekable & AVIO_SEEKABLE_NORMAL);
  const double end = estimated ? ScanPictureEnd() : NAN;
  if (estimated && (!ReadsFromAnyByte() || av_seek_frame(formatContext, -1, 0, AVSEEK_FLAG_BYTE) < 0) &&
      !Reopen(0))
    return 0;
  // Taken after the rewind: opening the file again replaces the streams.
  const AVStream* st = formatContext->streams[videoStreamIndex];
  const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
  const double start = st->start_time != AV_NOPTS_VALUE ? static_cast<double>(st->start_time) * av_q2d(st->time_base)
                                                        : 0;
  if (!std::isnan(end))
    seconds = end - start;
  else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
  else if (tag != nullptr && ParseTimecode(tag->value, h, m, s))
    seconds = h * 3600.0 + m * 60.0 + s;  // Matroska keeps the stream's own length here
  else if (formatContext->duration != AV_NOPTS_VALUE && formatContext->duration > 0)
    seconds = static_cast<double>(formatContext->duration) / AV_TIME_BASE;
  // Containers round their times, and sound may run a little past the last
  // picture: a tenth of a frame of slack each way keeps the count exact.
  // (Damaged files may give times before the start or beyond any count.)
  const double frames = std::floor(seconds * rate_ + 0.1);
  const int32_t byTime =
      std::isfinite(frames) ? static_cast<int32_t>(std::clamp(frames, 0.0, double{INT32_MAX})) : 0;
  if (st->nb_frames > 0 && st->nb_frames <= INT32_MAX && (byTime <= 0 || std::llabs(st->nb_frames - byTime) <= 1))
    return static_cast<int32_t>(st->nb_frames);
  return byTime;
}

// Converts one decoded audio frame into interleaved 16-bit PCM in `out`;
// answers the samples per channel.
int vidPlayFF::ConvertAudio(AVFrame* frame, std::vector<uint8_t>& out) {
  // Always the stream's channel count and rate, which the placing of the
  // sound counts in: a damaged stream may change either from frame to frame.
  const int chans = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : channels;
  if (chans <= 0 || channels <= 0 || frame->nb_samples <= 0 || frame->sample_rate <= 0 || sampleRate <= 0) return 0;
  if (swr_ == nullptr || swrFormat_ != frame->format || swrRate_ != frame->sample_rate || swrChannels_ != chans) {
    swr_free(&swr_);
    AVChannelLayout layout, outLayout;
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels > 0)
      av_channel_layout_copy(&layout, &frame->ch_layout);
    else
      av_channel_layout_default(&layout, chans);
    if (chans == channels)
      av_channel_layout_copy(&outLayout, &layout);
    else
      av_channel_layout_default(&outLayout, channels);
    int r = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, sampleRate, &layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    av_channel_layout_uninit(&outLayout);
    if (r < 0 || swr_init(swr_) < 0) {
      swr_free(&swr_);
      return 0;
    }
    swrFormat_ = frame->format;
    swrRate_ = frame->sample_rate;
    swrChannels_ = chans;
  }
  const int room = swr_get_out_samples(swr_, frame->nb_samples);
  if (room <= 0) return 0;
  out.resize(static_cast<size_t>(room) * 2 * channels);
  uint8_t* planes[1] = {out.data()};
  const int got =
      swr_convert(swr_, planes, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  return got > 0 ? got : 0;
}

double vidPlayFF::SoundEnd() const {
  return soundStart_ + (sampleRate > 0 ? static_cast<double>(soundSamples_) / sampleRate : 0);
}

// Milliseconds on the frame clock of the sample `samples` after the first
// output frame.
int64_t vidPlayFF::SoundMs(int64_t samples) const {
  const double seconds = (soundStart_ - origin_) + static_cast<double>(samples) / sampleRate;
  return static_cast<int64_t>(std::llround(seconds * 1000.0));
}

// Hands PCM on: to the caller's block, or to the sound queue when playing.
void vidPlayFF::PutSound(const uint8_t* pcm, int bytes) {
  const int frameBytes = 2 * channels;
  if (bytes <= 0 || frameBytes <= 0) return;
  if (audioToCaller == 0) {
    Append(pcm, bytes);
    soundSamples_ += bytes / frameBytes;
    return;
  }
  const int space = (audio.capacity - audio.used) / frameBytes * frameBytes;
  if (bytes > space) {
    Log("Audio Buffer Full. vidPlayFF::DecodeAudioFrame\n");
    bytes = space;
  }
  if (bytes <= 0) return;
  if (audio.consumed) {
    audio.startTime = SoundMs(soundSamples_);
    audio.startValid = 1;
  }
  if (pcm != nullptr)
    memcpy(audio.data + audio.used, pcm, static_cast<size_t>(bytes));
  else
    memset(audio.data + audio.used, 0, static_cast<size_t>(bytes));
  audio.used += bytes;
  soundSamples_ += bytes / frameBytes;
  audio.endTime = SoundMs(soundSamples_);
  audio.endValid = 1;
  audio.consumed = 0;
}

// Puts `samples` decoded samples that start at `time` (NaN: unknown, they
// follow on) in their place: the first ones after a jump exactly, later ones
// when they are more than a fiftieth of a second off (a hole becomes silence,
// an overlap is cut).
void vidPlayFF::PlaceSound(const uint8_t* pcm, int samples, double time) {
  const int frameBytes = 2 * channels;
  if (samples <= 0 || frameBytes <= 0) return;
  int64_t off = 0;
  if (!std::isnan(time)) off = std::llround((time - soundStart_) * sampleRate) - soundSamples_;
  const int64_t tolerance = soundPlaced_ ? sampleRate / 50 : 0;
  if (off > tolerance) {
    static const std::vector<uint8_t> silence(16384, 0);
    int64_t left = off * frameBytes;
    while (left > 0) {
      const int n = static_cast<int>(std::min<int64_t>(left, static_cast<int64_t>(silence.size()) / frameBytes *
                                                                 frameBytes));
      const int64_t before = soundSamples_;
      PutSound(silence.data(), n);
      if (soundSamples_ == before) break;  // no room left
      left -= n;
    }
  } else if (off < -tolerance) {
    const int cut = static_cast<int>(std::min<int64_t>(-off, samples));
    pcm += static_cast<size_t>(cut) * frameBytes;
    samples -= cut;
  }
  if (samples <= 0) return;
  PutSound(pcm, samples * frameBytes);
  soundPlaced_ = true;
}

// Decodes one sound packet (null: the decoder's last samples at the end).
void vidPlayFF::DecodeAudioFrame(AVPacket* packet) {
  if (audioCodecContext == nullptr) {
    Log("Discarding audio frames as decoder isn't initalised.\n");
    return;
  }
  if (audioToCaller && audio.capacity - audio.used <= kAudioHeadroom) {
    Log("Audio Buffer Full. vidPlayFF::DecodeAudioFrame\n");
    return;
  }
  if (avcodec_send_packet(audioCodecContext, packet) < 0) {
    Log("Cannot decode audio packet.\n");
    return;
  }
  const AVRational tb = audioStream->time_base;
  while (avcodec_receive_frame(audioCodecContext, audioFrame_) == 0) {
    // The decoder moves a frame's own time past the samples it skips (codec
    // delay); the best-effort time does not follow.
    const int64_t ts = audioFrame_->pts != AV_NOPTS_VALUE ? audioFrame_->pts : audioFrame_->best_effort_timestamp;
    const double time = ts == AV_NOPTS_VALUE ? NAN : static_cast<double>(ts) * av_q2d(tb);
    const int samples = ConvertAudio(audioFrame_, converted_);
    av_frame_unref(audioFrame_);
    PlaceSound(converted_.data(), samples, time);
  }
}

// Routes one packet to its decoder; packets of other streams are ignored.
void vidPlayFF::HandlePacket(AVPacket* packet) {
  if (packet->stream_index == videoStreamIndex) {
    if (needKey_ && !(packet->flags & AV_PKT_FLAG_KEY)) return;
    needKey_ = false;
    int r = avcodec_send_packet(videoCodecContext, packet);
    if (r < 0 && r != AVERROR(EAGAIN)) Log("Couldn't decode frame: error %d, gotPP %d.\n", r, 0);
  } else if (packet->stream_index == audioStreamIndex && hasAudio) {
    if (probing_) {
      AVPacket* q = av_packet_clone(packet);
      if (q != nullptr) probeSound_.push_back(q);
      return;
    }
    DecodeAudioFrame(packet);
  }
}

// The next packet into packet_: those read early first, then the file.
bool vidPlayFF::ReadPacket() {
  if (!queued_.empty()) {
    AVPacket* q = queued_.front();
    queued_.pop_front();
    queuedBytes_ -= q->size;
    av_packet_move_ref(packet_, q);
    av_packet_free(&q);
    return true;
  }
  if (inputEnded_) return false;
  if (av_read_frame(formatContext, packet_) >= 0) return true;
  inputEnded_ = true;
  // The sound decoder hands out what it still holds.
  if (hasAudio && !probing_) DecodeAudioFrame(nullptr);
  soundEnded_ = true;
  return false;
}

// Decodes the next picture in display order with its time.
bool vidPlayFF::ReadPicture(Picture& into) {
  const AVRational tb = formatContext->streams[videoStreamIndex]->time_base;
  for (;;) {
    int r = avcodec_receive_frame(videoCodecContext, into.frame);
    if (r == 0) {
      const int64_t ts = into.frame->best_effort_timestamp;
      if (ts != AV_NOPTS_VALUE)
        into.time = static_cast<double>(ts) * av_q2d(tb);
      else
        into.time = framesDecoded > 0 ? lastPictureTime_ + 1.0 / rate_ : origin_;
#if LIBAVUTIL_VERSION_MAJOR >= 58
      into.duration = static_cast<double>(into.frame->duration) * av_q2d(tb);
#else
      into.duration = static_cast<double>(into.frame->pkt_duration) * av_q2d(tb);
#endif
      lastPictureTime_ = into.time;
      into.valid = true;
      ++framesDecoded;
      return true;
    }
    if (r != AVERROR(EAGAIN)) {
      if (r != AVERROR_EOF) Log("Couldn't decode frame: error %d, gotPP %d.\n", r, 1);
      into.valid = false;
      return false;
    }
    if (videoFlushed_) {
      into.valid = false;
      return false;
    }
    if (!ReadPacket()) {
      // End of the file: let the decoder hand out the pictures it holds.
      videoFlushed_ = true;
      avcodec_send_packet(videoCodecContext, nullptr);
      continue;
    }
    HandlePacket(packet_);
    av_packet_unref(packet_);
  }
}

// Reads on until the sound reaches `until` (seconds), keeping the video
// packets met for later: the caller then has the sound of a frame when it
// has the frame, even where the file stores the sound late.
void vidPlayFF::LeadSound(double until) {
  if (!hasAudio || soundEnded_ || inputEnded_ || sampleRate <= 0) return;
  const AVRational tb = formatContext->streams[videoStreamIndex]->time_base;
  while (SoundEnd() < until) {
    if (audioToCaller && audio.capacity - audio.used <= kAudioHeadroom) return;
    if (queued_.size() >= kMaxQueuedPackets || queuedBytes_ >= kMaxQueuedBytes) return;
    if (!queued_.empty()) {
      const AVPacket* last = queued_.back();
      const int64_t ts = last->dts != AV_NOPTS_VALUE ? last->dts : last->pts;
      if (ts != AV_NOPTS_VALUE && static_cast<double>(ts) * av_q2d(tb) > until + kSoundLeadLimit) return;
    }
    if (av_read_frame(formatContext, packet_) < 0) {
      inputEnded_ = true;
      DecodeAudioFrame(nullptr);
      soundEnded_ = true;
      return;
    }
    if (packet_->stream_index == videoStreamIndex) {
      AVPacket* q = av_packet_alloc();
      if (q == nullptr) {
        av_packet_unref(packet_);
        return;
      }
      av_packet_move_ref(q, packet_);
      queuedBytes_ += q->size;
      queued_.push_back(q);
      continue;
    }
    if (packet_->stream_index == audioStreamIndex) DecodeAudioFrame(packet_);
    av_packet_unref(packet_);
  }
}

void vidPlayFF::AvFree::operator()(uint8_t* p) const { av_free(p); }

bool vidPlayFF::AllocateRgb(int w, int h) {
  int64_t bytes = 0;
  rgb_.reset(AllocateScalerRgb(w, h, rgbStride_, bytes));
  if (rgb_ == nullptr) return false;
  video.data = rgb_.get();
  video.dataSize = static_cast<int32_t>(bytes);
  if (rotation_ != 0) {
    // The decoded picture, before it is turned.
    const bool sideways = rotation_ == 90 || rotation_ == 270;
    int64_t uprightBytes = 0;
    upright_.reset(AllocateScalerRgb(sideways ? h : w, sideways ? w : h, uprightStride_, uprightBytes));
    if (upright_ == nullptr) return false;
  }
  return true;
}

// The colour conversion runs on every core (see video/scaler.h). A picture
// shown for several output frames is converted once.
bool vidPlayFF::ConvertPicture() {
  if (heldConverted_) return true;
  const AVFrame* f = held_.frame;
  const bool sideways = rotation_ == 90 || rotation_ == 270;
  const int w = sideways ? video.height : video.width, h = sideways ? video.width : video.height;
  sws_ = ThreadedScaler(sws_, f->width, f->height, f->format, w, h, AV_PIX_FMT_RGB24, SWS_BICUBIC);
  if (sws_ == nullptr) {
    Log("Unable to get conversion context.\n");
    return false;
  }
  ScalerPicture rgb;
  rgb.data[0] = rotation_ != 0 ? upright_.get() : video.data;
  rgb.stride[0] = rotation_ != 0 ? uprightStride_ : rgbStride_;
  rgb.width = w;
  rgb.height = h;
  rgb.format = AV_PIX_FMT_RGB24;
  if (!ScaleInto(sws_, f, rgb)) return false;
  if (rotation_ != 0) TurnRgb(upright_.get(), uprightStride_, w, h, video.data, rgbStride_, rotation_);
  heldConverted_ = true;
  return true;
}

// Makes held_ the picture shown at output frame nextOutput_: pictures that
// start by then (to the nearest output frame) replace it. False past the
// end of the last picture.
bool vidPlayFF::Settle() {
  const double t = FrameTime(nextOutput_);
  const double half = 0.5 / rate_;
  if (!held_.valid) {
    if (!ReadPicture(held_)) return false;
    heldConverted_ = false;
  }
  for (;;) {
    if (!ahead_.valid && !ReadPicture(ahead_)) break;
    if (ahead_.time > t + half) break;
    std::swap(held_, ahead_);
    ahead_.valid = false;
    heldConverted_ = false;
  }
  decodedFrame = held_.frame;
  if (ahead_.valid) return true;
  // The last picture lasts for its own duration, or one frame.
  const double end = held_.time + (held_.duration > 0 ? held_.duration : 1.0 / rate_);
  return t + half < end;
}

bool vidPlayFF::NextOutput() {
  if (!Settle()) return false;
  ++nextOutput_;
  LeadSound(FrameTime(nextOutput_));
  return true;
}

bool vidPlayFF::AdvanceFrames(int skip, VideoFrame* copy) {
  if (!isOpen) return false;
  if (skip < 0) {
    Log("Requested negative frameskip. Changing to 0. PlayNextFrame()\n");
    skip = 0;
  }
  for (int i = 0; i <= skip; ++i) {
    if (!NextOutput()) {
      Log("No new frames reported.\n");
      Log("Unable to get frames\n");
      return false;
    }
    Log("Got frame %ld\n", static_cast<long>(nextOutput_ - 1));
  }
  if (!ConvertPicture()) {
    Log("Unable to get frames\n");
    return false;
  }
  video.startTime = videoClock_;
  videoClock_ += frameDuration;
  video.endTime = videoClock_;
  video.startValid = video.endValid = 1;
  video.consumed = 0;
  if (copy != nullptr) *copy = video;
  return true;
}

bool vidPlayFF::GetNextFrame(VideoFrame& out) { return AdvanceFrames(0, &out); }

bool vidPlayFF::PlayNextFrame(VideoFrame** out, int32_t& advanced) {
  const int skip = PaceNextPicture(1000.0 / rate_);
  if (skip > 0) Log("Frameskip active: %ld\n", static_cast<long>(skip));
  VideoFrame scratch;
  if (!AdvanceFrames(skip, &scratch)) return false;
  // The sound of the pictures handed out, and some ahead of them, waits in
  // the queue before the device is let run.
  KeepSoundFed();
  if (out != nullptr) *out = &video;
  advanced = skip + 1;
  return true;
}

bool vidPlayFF::Start() {
  ResetPacing();
  const bool ok = StartAudio(hasAudio ? channels : 0, sampleRate, kDeliveredBits);
  // The sound placed before the device opened (by Open or Seek) went
  // nowhere: place it again, from the picture handed out next.
  if (ok && isOpen && hasAudio && audioToCaller == 0 && audioOpen) Seek(nextOutput_);
  return ok;
}

// Reads on until the queue holds its target, the sound placed on the time
// line as the pictures' is.
void vidPlayFF::FeedSound() {
  if (!hasAudio || sampleRate <= 0 || channels <= 0) return;
  const int missing = SoundTarget() - ProgramSoundQueue().Fill();
  if (missing <= 0) return;
  LeadSound(SoundEnd() + static_cast<double>(missing) / (2.0 * channels * sampleRate) + 0.001);
}

bool vidPlayFF::SoundFinished() const { return !hasAudio || soundEnded_ || inputEnded_; }

// Forgets what was decoded before a jump; output frame `frame` comes next and
// the sound starts at its time.
void vidPlayFF::ResetPosition(int64_t frame, bool needKey) {
  avcodec_flush_buffers(videoCodecContext);
  if (audioCodecContext != nullptr) avcodec_flush_buffers(audioCodecContext);
  ClearQueue();
  held_.valid = ahead_.valid = false;
  heldConverted_ = false;
  inputEnded_ = videoFlushed_ = false;
  needKey_ = needKey;
  framesDecoded = 0;
  nextOutput_ = frame;
  soundStart_ = FrameTime(frame);
  soundSamples_ = 0;
  soundPlaced_ = soundEnded_ = false;
  // Sound waiting from before the jump no longer belongs to what follows.
  audio.used = 0;
  audio.consumed = 1;
}

// A jump by time stamp to a key frame `margin` seconds before the frame's
// time. Fails when the demuxer cannot jump, or lands after the frame (the
// first picture decoded from the key frame on starts too late).
bool vidPlayFF::SeekBefore(int64_t frame, double margin) {
  const AVStream* st = formatContext->streams[videoStreamIndex];
  const double t = FrameTime(frame);
  const int64_t ts = std::llround((t - margin) / av_q2d(st->time_base));
  if (av_seek_frame(formatContext, videoStreamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
  ResetPosition(frame, true);
  if (!ReadPicture(held_)) return false;
  return held_.time <= t + 0.5 / rate_;
}

// Back to the first picture: MPEG streams (read from any byte) from their
// first byte, other containers by time stamp where the demuxer lands on the
// first picture; otherwise by opening the file again.
bool vidPlayFF::StartOver(int64_t frame) {
  const AVStream* st = formatContext->streams[videoStreamIndex];
  const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const int r = ReadsFromAnyByte() ? av_seek_frame(formatContext, -1, 0, AVSEEK_FLAG_BYTE)
                                   : av_seek_frame(formatContext, videoStreamIndex, start, AVSEEK_FLAG_BACKWARD);
  if (r >= 0) {
    ResetPosition(frame, false);
    if (ReadPicture(held_) && std::fabs(held_.time - origin_) < 0.5 / rate_) return true;
  }
  Log("Reading the file again from its start.\n");
  return Reopen(frame) && ReadPicture(held_);
}

// The demuxer skips the packets of streams nobody decodes (other sound
// tracks, subtitles, data).
void vidPlayFF::DiscardOtherStreams() {
  for (unsigned i = 0; i < formatContext->nb_streams; ++i)
    if (static_cast<int32_t>(i) != videoStreamIndex && static_cast<int32_t>(i) != audioStreamIndex)
      formatContext->streams[i]->discard = AVDISCARD_ALL;
}

bool vidPlayFF::ReadsFromAnyByte() const {
  return (formatContext->iformat->flags & AVFMT_TS_DISCONT) && !(formatContext->iformat->flags & AVFMT_NO_BYTE_SEEK);
}

bool vidPlayFF::Reopen(int64_t frame) {
  ClearQueue();
  avformat_close_input(&formatContext);
  if (!OpenInput(path_.c_str()) ||
      avformat_find_stream_info(formatContext, nullptr) < 0 ||
      formatContext->nb_streams <= static_cast<unsigned>(std::max(videoStreamIndex, audioStreamIndex))) {
    Log("Unable to open the file again: %s\n", path_.c_str());
    avformat_close_input(&formatContext);
    isOpen = 0;
    return false;
  }
  if (audioStream != nullptr) audioStream = formatContext->streams[audioStreamIndex];
  DiscardOtherStreams();
  ResetPosition(frame, false);
  return true;
}

// Frame-exact for every container: a jump by time stamp to a key frame at
// or before the frame (further back where the demuxer landed too late),
// then the pictures up to it are decoded and dropped; where no jump lands
// right, the file is read from its start.
bool vidPlayFF::Seek(int64_t frame) {
  if (!isOpen) return false;
  if (frame < 0) frame = 0;
  const double t = FrameTime(frame);
  bool ok = false;
  for (double margin : {hasAudio ? kSoundMargin : 0.0, 3.0, 15.0}) {
    if (t - margin <= origin_) break;
    if (SeekBefore(frame, margin)) {
      ok = true;
      break;
    }
  }
  if (!ok && formatContext != nullptr) ok = StartOver(frame);
  if (ok) ok = Settle();
  if (ok) LeadSound(FrameTime(frame + 1));
  Log(ok ? "FF seek completed.\n" : "FF seek failed.\n");
  video.startTime = frame * frameDuration;
  videoClock_ = video.startTime;
  return ok;
}

}  // namespace vist
