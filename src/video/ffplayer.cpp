#include "video/ffplayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "platform/log.h"
#include "video/pcm.h"
#include "video/scaler.h"

namespace vist {

// The codecs people of our users commonly have; anything else is refused
// until "audio" lifts the list, because a decoder outside it has too often
// produced garbage instead of failing.
const char* const kAllowedCodecNames[] = {
    // video
    "mpeg1video", "mpeg2video", "mjpeg", "mjpegb", "ljpeg", "jpegls", "mpeg4", "rawvideo", "msmpeg4v1",
    "msmpeg4v2", "msmpeg4v3", "wmv1", "wmv2", "huffyuv", "h264", "vp3", "theora", "ffvhuff", "vc1", "wmv3",
    "dirac", "vp8",
    // audio (every pcm_ and adpcm_ codec besides)
    "mp2", "mp3", "aac", "ac3", "vorbis", "wmav1", "wmav2", "flac", "mp3adu", "mp3on4", "alac", "wavpack",
    "musepack8", "wmavoice", "wmapro", "wmalossless", "mp1", "mp4als", "aac_latm"};
const int kAllowedCodecCount = sizeof(kAllowedCodecNames) / sizeof(kAllowedCodecNames[0]);

bool IsCodecAllowed(int codecId) {
  static const std::set<int> ids = [] {
    std::set<int> s;
    for (const char* name : kAllowedCodecNames) {
      const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name);
      if (d != nullptr) s.insert(d->id);
    }
    // The transport-stream pseudo codec has no descriptor to look up.
    s.insert(AV_CODEC_ID_MPEG2TS);
    return s;
  }();
  if (ids.count(codecId)) return true;
  const AVCodecDescriptor* d = avcodec_descriptor_get(static_cast<AVCodecID>(codecId));
  if (d == nullptr) return false;
  return strncmp(d->name, "pcm_", 4) == 0 || strncmp(d->name, "adpcm_", 6) == 0;
}

namespace {

constexpr int kDeliveredBits = 16;

uint32_t SteadyClockMs() { return static_cast<uint32_t>(NowMs()); }

}  // namespace

vidPlayFF::vidPlayFF() : clockMs(SteadyClockMs), sleepMs([](int ms) { SleepMs(ms); }) {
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

void vidPlayFF::Close() {
  av_frame_free(&decodedFrame);
  av_frame_free(&audioFrame_);
  avcodec_free_context(&videoCodecContext);
  avcodec_free_context(&audioCodecContext);
  avformat_close_input(&formatContext);
  sws_freeContext(sws_);
  sws_ = nullptr;
  swr_free(&swr_);
  swrFormat_ = -1;
  audioStream = nullptr;
  rgb_.reset();
  rgbStride_ = 0;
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
  pendingPicture_ = inputEnded_ = discardAudio_ = false;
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

bool vidPlayFF::OpenAudio() {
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
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) {
    Log("Unable to find audio codec to decode this file.\n");
    return false;
  }
  audioCodecName_ = codec->name;
  if (!allowAllCodecs && !IsCodecAllowed(par->codec_id)) {
    Log("Not able to decode the audio in this file. To play it you need to install the %s codec.\n", codec->name);
    return false;
  }
  audioCodecContext = avcodec_alloc_context3(codec);
  if (audioCodecContext == nullptr || avcodec_parameters_to_context(audioCodecContext, par) < 0) {
    Log("Unable to open audio codec.\n");
    avcodec_free_context(&audioCodecContext);
    return false;
  }
  audioCodecContext->debug = 0;
  audioCodecContext->workaround_bugs = FF_BUG_AUTODETECT;
  audioCodecContext->lowres = 0;
  audioCodecContext->idct_algo = FF_IDCT_AUTO;
  audioCodecContext->skip_frame = AVDISCARD_DEFAULT;
  audioCodecContext->skip_idct = AVDISCARD_DEFAULT;
  audioCodecContext->skip_loop_filter = AVDISCARD_DEFAULT;
  audioCodecContext->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
  audioCodecContext->err_recognition = AV_EF_CAREFUL;
  if (avcodec_open2(audioCodecContext, codec, nullptr) < 0) {
    Log("Unable to open audio codec.\n");
    avcodec_free_context(&audioCodecContext);
    return false;
  }
  audioStream = st;
  return true;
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

  if (avformat_open_input(&formatContext, name, nullptr, nullptr) != 0) {
    VideoError(err, "Unable to open file: %s", name);
    return false;
  }
  if (avformat_find_stream_info(formatContext, nullptr) < 0) {
    VideoError(err, "Couldn't find stream information.");
    Close();
    return false;
  }
  av_dump_format(formatContext, 0, name, 0);
  videoStreamIndex = audioStreamIndex = -1;
  for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
    const AVMediaType t = formatContext->streams[i]->codecpar->codec_type;
    if (t == AVMEDIA_TYPE_VIDEO && videoStreamIndex < 0) videoStreamIndex = static_cast<int32_t>(i);
    if (t == AVMEDIA_TYPE_AUDIO && audioStreamIndex < 0) audioStreamIndex = static_cast<int32_t>(i);
  }
  if (videoStreamIndex < 0) {
    VideoError(err, "Couldn't find video stream.");
    Close();
    return false;
  }

  if (audioStreamIndex < 0) {
    Log("Audio stream not found. Continuing without audio.\n");
  } else {
    hasAudio = OpenAudio() ? 1 : 0;
  }

  AVStream* vst = formatContext->streams[videoStreamIndex];
  const AVCodec* codec = avcodec_find_decoder(vst->codecpar->codec_id);
  if (codec == nullptr) {
    VideoError(err, "Unable to find video codec to decode this file.\n");
    Close();
    return false;
  }
  videoCodecName_ = codec->name;
  if (!allowAllCodecs && !IsCodecAllowed(vst->codecpar->codec_id)) {
    VideoError(err, "Not able to decode this file. To play it you need to install the %s codec.\n", codec->name);
    Close();
    return false;
  }
  videoCodecContext = avcodec_alloc_context3(codec);
  if (videoCodecContext != nullptr) {
    // Big pictures decode at a fraction of the speed on one core: let the
    // decoder use every core, by frames where the codec allows it (the
    // pictures come out the same, a few frames later) and by slices.
    videoCodecContext->thread_count = 0;
    videoCodecContext->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  if (videoCodecContext == nullptr || avcodec_parameters_to_context(videoCodecContext, vst->codecpar) < 0 ||
      avcodec_open2(videoCodecContext, codec, nullptr) < 0 || videoCodecContext->width <= 0 ||
      videoCodecContext->height <= 0) {
    VideoError(err, "Unable to open video codec.\n");
    Close();
    return false;
  }

  AVRational rate = vst->r_frame_rate.num > 0 && vst->r_frame_rate.den > 0 ? vst->r_frame_rate : vst->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  frameRate = static_cast<float>(rate.num) / static_cast<float>(rate.den);
  lengthFrames = ComputeLength();
  lengthOut = lengthFrames;

  decodedFrame = av_frame_alloc();
  audioFrame_ = av_frame_alloc();
  if (decodedFrame == nullptr || audioFrame_ == nullptr) {
    VideoError(err, "Unable to allocate RGB storage.\n");
    Close();
    return false;
  }

  const int w = videoCodecContext->width, h = videoCodecContext->height;
  if (!AllocateRgb(w, h)) {
    VideoError(err, "Unable to allocate RGB storage.\n");
    Close();
    return false;
  }
  Log("Initialised input video buffer size %d at %p\n", video.dataSize, static_cast<void*>(rgb_.get()));
  video.bitsPerPixel = 24;
  video.width = w;
  video.height = h;
  video.pixelAspect = 1.0f;
  video.swapRedBlue = 0;
  video.flipVertical = 0;
  video.consumed = 1;
  video.startTime = video.endTime = 0;
  video.startValid = video.endValid = 0;
  frameDuration = static_cast<int64_t>(static_cast<int>(1000.0 / frameRate));
  videoClock_ = 0;

  audioClock_ = 0;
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

  inputEnded_ = pendingPicture_ = discardAudio_ = false;
  isOpen = 1;
  return true;
}

// Exact length: the stream's own frame count where the container keeps one,
// otherwise its exact duration (not whole seconds) times the frame rate.
int32_t vidPlayFF::ComputeLength() const {
  const AVStream* st = formatContext->streams[videoStreamIndex];
  if (st->nb_frames > 0) return static_cast<int32_t>(st->nb_frames);
  double seconds = 0;
  const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
  int h = 0, m = 0;
  double s = 0;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    seconds = st->duration * av_q2d(st->time_base);
  else if (tag != nullptr && sscanf(tag->value, "%d:%d:%lf", &h, &m, &s) == 3)
    seconds = h * 3600.0 + m * 60.0 + s;  // Matroska keeps the stream's own length here
  else if (formatContext->duration != AV_NOPTS_VALUE && formatContext->duration > 0)
    seconds = formatContext->duration / 1e6;
  // Containers round their times, and sound may run a little past the last
  // picture: a tenth of a frame of slack each way keeps the count exact.
  return static_cast<int32_t>(std::floor(seconds * frameRate + 0.1));
}

// Converts one decoded audio frame into interleaved 16-bit PCM at `out`;
// answers the bytes written (at most `space`).
int vidPlayFF::ConvertAudio(AVFrame* frame, uint8_t* out, int space) {
  const int chans = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : channels;
  if (chans <= 0) return 0;
  if (swr_ == nullptr || swrFormat_ != frame->format || swrRate_ != frame->sample_rate || swrChannels_ != chans) {
    swr_free(&swr_);
    AVChannelLayout layout;
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels > 0)
      av_channel_layout_copy(&layout, &frame->ch_layout);
    else
      av_channel_layout_default(&layout, chans);
    int r = swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (r < 0 || swr_init(swr_) < 0) {
      swr_free(&swr_);
      return 0;
    }
    swrFormat_ = frame->format;
    swrRate_ = frame->sample_rate;
    swrChannels_ = chans;
  }
  const int maxSamples = space / (2 * chans);
  uint8_t* planes[1] = {out};
  int got = swr_convert(swr_, planes, maxSamples, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  return got > 0 ? got * 2 * chans : 0;
}

void vidPlayFF::DecodeAudioFrame(AVPacket* packet) {
  const int space = audio.capacity - audio.used;
  if (space <= kAudioHeadroom) {
    Log("Audio Buffer Full. vidPlayFF::DecodeAudioFrame\n");
    return;
  }
  if (audioCodecContext == nullptr) {
    Log("Discarding audio frames as decoder isn't initalised.\n");
    Log("Cannot decode audio packet.\n");
    return;
  }
  if (avcodec_send_packet(audioCodecContext, packet) < 0) {
    Log("Cannot decode audio packet.\n");
    return;
  }
  int produced = 0, samples = 0;
  while (avcodec_receive_frame(audioCodecContext, audioFrame_) == 0) {
    samples += audioFrame_->nb_samples;
    produced += ConvertAudio(audioFrame_, audio.data + audio.used + produced, space - produced);
    av_frame_unref(audioFrame_);
  }
  if (produced <= 0) return;  // the decoder may hold its first packets back
  Log("Decoded %d audio samples. Buffer size %d, byte size %d\n", samples, space, produced);
  if (audioToCaller == 0) {
    Append(audio.data + audio.used, produced);
    return;
  }
  audio.startTime = audioClock_;
  const int bytesPerMs = static_cast<int>((kDeliveredBits / 8) * channels * sampleRate * 0.001);
  const long duration = bytesPerMs > 0 ? static_cast<long>(static_cast<float>(produced) / static_cast<float>(bytesPerMs)) : 0;
  Log("Audio duration %ld. VidPlayerWebm::PlayNextAudioFrame\n", duration);
  audio.startValid = 1;
  audio.consumed = 0;
  audioClock_ += duration;
  audio.endTime = audioClock_;
  audio.endValid = 1;
  audio.used += produced;
}

// Routes the packet in packet_ to its decoder; packets of other streams are
// ignored.
void vidPlayFF::HandlePacket() {
  if (packet_->stream_index == videoStreamIndex) {
    int r = avcodec_send_packet(videoCodecContext, packet_);
    if (r < 0 && r != AVERROR(EAGAIN)) Log("Couldn't decode frame: error %d, gotPP %d.\n", r, 0);
  } else if (packet_->stream_index == audioStreamIndex && hasAudio && (!discardAudio_ || SoundAfterSeek())) {
    DecodeAudioFrame(packet_);
  }
}

// While a seek decodes up to its frame, the demuxer also passes the sound
// that belongs to the pictures after it: a threaded decoder reads a few
// pictures ahead before it hands out the first. Sound packets that start at
// the wanted frame or later (to the nearest packet edge) are kept.
bool vidPlayFF::SoundAfterSeek() const {
  if (packet_->pts == AV_NOPTS_VALUE) return false;
  const AVRational tb = formatContext->streams[audioStreamIndex]->time_base;
  const double start = packet_->pts * av_q2d(tb);
  const double half = packet_->duration > 0 ? packet_->duration * av_q2d(tb) / 2 : 0;
  return start + half >= seekTargetSeconds_;
}

bool vidPlayFF::ReadNextPicture() {
  if (pendingPicture_) {
    pendingPicture_ = false;
    return true;
  }
  for (;;) {
    int r = avcodec_receive_frame(videoCodecContext, decodedFrame);
    if (r == 0) return true;
    if (r != AVERROR(EAGAIN)) {
      if (r != AVERROR_EOF) Log("Couldn't decode frame: error %d, gotPP %d.\n", r, 1);
      return false;
    }
    if (inputEnded_) return false;
    if (av_read_frame(formatContext, packet_) < 0) {
      // End of the file: let the decoder hand out the pictures it holds.
      inputEnded_ = true;
      avcodec_send_packet(videoCodecContext, nullptr);
      continue;
    }
    HandlePacket();
    av_packet_unref(packet_);
  }
}

void vidPlayFF::AvFree::operator()(uint8_t* p) const { av_free(p); }

bool vidPlayFF::AllocateRgb(int w, int h) {
  constexpr int kAlign = 64;
  if (w <= 0 || h <= 0 || w > (INT32_MAX - kAlign) / 3) return false;
  const int64_t stride = (static_cast<int64_t>(w) * 3 + kAlign - 1) / kAlign * kAlign;
  const int64_t bytes = stride * h;
  // One spare row and a vector block beyond the picture for the scaler's
  // block-wise stores.
  const int64_t padded = bytes + stride + kAlign;
  if (bytes > INT32_MAX || padded > INT32_MAX) return false;
  rgb_.reset(static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(padded))));
  if (rgb_ == nullptr) return false;
  rgbStride_ = static_cast<int>(stride);
  video.data = rgb_.get();
  video.dataSize = static_cast<int32_t>(bytes);
  return true;
}

// The colour conversion runs on every core (see video/scaler.h).
bool vidPlayFF::ConvertPicture() {
  const int w = video.width, h = video.height;
  sws_ = ThreadedScaler(sws_, decodedFrame->width, decodedFrame->height, decodedFrame->format, w, h,
                        AV_PIX_FMT_RGB24, SWS_BICUBIC);
  if (sws_ == nullptr) {
    Log("Unable to get conversion context.\n");
    return false;
  }
  ScalerPicture rgb;
  rgb.data[0] = video.data;
  rgb.stride[0] = rgbStride_;
  rgb.width = w;
  rgb.height = h;
  rgb.format = AV_PIX_FMT_RGB24;
  return ScaleInto(sws_, decodedFrame, rgb);
}

bool vidPlayFF::AdvanceFrames(int skip, VideoFrame* copy) {
  if (!isOpen) return false;
  if (skip < 0) {
    Log("Requested negative frameskip. Changing to 0. PlayNextFrame()\n");
    skip = 0;
  }
  for (int i = 0; i <= skip; ++i) {
    if (!ReadNextPicture()) {
      Log("No new frames reported.\n");
      Log("Unable to get frames\n");
      return false;
    }
    if (i == skip && !ConvertPicture()) {
      Log("Unable to get frames\n");
      return false;
    }
    Log("Got frame %d\n", framesDecoded);
    ++framesDecoded;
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
  int skip = 0;
  if (lastFrameClock != 0xFFFFFFFFu) {
    const uint32_t duration = static_cast<uint32_t>(frameDuration);
    uint32_t elapsed;
    do {
      elapsed = clockMs() - lastFrameClock;
      sleepMs(1);
    } while (elapsed < duration);
    skip = duration > 0 ? static_cast<int>((elapsed - duration) / duration) : 0;
  }
  lastFrameClock = clockMs();
  if (skip > 0) Log("Frameskip active: %ld\n", static_cast<long>(skip));
  VideoFrame scratch;
  if (!AdvanceFrames(skip, &scratch)) return false;
  if (out != nullptr) *out = &video;
  advanced = skip + 1;
  return true;
}

bool vidPlayFF::Start() {
  lastFrameClock = 0xFFFFFFFFu;
  return StartAudio(hasAudio ? channels : 0, sampleRate, kDeliveredBits);
}

// Frame-accurate: the demuxer can only land on a key frame at or before the
// wanted one, so the pictures between are decoded and dropped, and the wanted
// picture is kept for the next frame request.
bool vidPlayFF::Seek(int64_t frame) {
  if (!isOpen) return false;
  if (frame < 0) frame = 0;
  AVStream* st = formatContext->streams[videoStreamIndex];
  AVRational exactFrameTime = av_inv_q(st->r_frame_rate.num > 0 ? st->r_frame_rate : st->avg_frame_rate);
  if (exactFrameTime.num <= 0 || exactFrameTime.den <= 0) exactFrameTime = av_d2q(1.0 / frameRate, 1000000);
  const int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const int64_t target = origin + av_rescale_q(frame, exactFrameTime, st->time_base);
  const int64_t halfFrame = av_rescale_q(1, exactFrameTime, st->time_base) / 2;

  bool ok = av_seek_frame(formatContext, videoStreamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0;
  if (ok) {
    avcodec_flush_buffers(videoCodecContext);
    if (audioCodecContext != nullptr) avcodec_flush_buffers(audioCodecContext);
    inputEnded_ = pendingPicture_ = false;
    // Sound waiting from before the jump no longer belongs to what follows.
    audio.used = 0;
    audio.consumed = 1;
    discardAudio_ = true;
    seekTargetSeconds_ = target * av_q2d(st->time_base);
    audioClock_ = frame * frameDuration;  // for the sound kept on the way
    ok = false;
    while (ReadNextPicture()) {
      const int64_t pts = decodedFrame->best_effort_timestamp;
      if (pts == AV_NOPTS_VALUE || pts + halfFrame >= target) {
        pendingPicture_ = true;
        ok = true;
        break;
      }
    }
    discardAudio_ = false;
  }
  Log(ok ? "FF seek completed.\n" : "FF seek failed.\n");
  video.startTime = frame * frameDuration;
  videoClock_ = video.startTime;
  if (!ok) audioClock_ = video.startTime;  // the sound that follows starts at the same place
  return ok;
}

}  // namespace vist
