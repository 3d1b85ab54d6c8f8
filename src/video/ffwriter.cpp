#include "video/ffwriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "platform/log.h"
#include "video/pcm.h"
#include "video/scaler.h"
#include "video/yuv.h"

namespace vist {

namespace {

// One conversion context for every writer of the program, reused from frame
// to frame and re-made only when sizes or formats change.
SwsContext* g_conversion = nullptr;

}  // namespace

// The type is stored unchecked; Open rejects one it doesn't know. The packet is allocated once
// here and reused by each Drain.
VidCompressorFF::VidCompressorFF(int32_t type) : encoderType(type) { packet_ = av_packet_alloc(); }

// Destroying an open writer finishes and commits its file, and the result of that Close is lost.
// Call Abandon first if the output must not be kept. The packet goes last because Close still
// drains through it.
VidCompressorFF::~VidCompressorFF() {
  Close();
  FreeAll();
  av_packet_free(&packet_);
}

// Shared failure exit of Open. FreeAll runs before Discard so that the file is closed by the time
// it is dropped.
bool VidCompressorFF::Fail(char* err, const char* text) {
  // The text is passed as an argument, not as the format, since it may hold a file name containing
  // a percent sign.
  VideoError(err, "%s", text);
  FreeAll();
  output_.Discard();
  return false;
}

// Frees the encoders, streams and pictures but leaves the pending file to the caller. Pointers are
// reset as they are freed, so a repeated call does nothing.
void VidCompressorFF::FreeAll() {
  avcodec_free_context(&videoCodecContext);
  avcodec_free_context(&audioCodecContext);
  if (outputContext != nullptr) {
    // avformat_free_context does not close the I/O context, so that has to happen first. After
    // Close has closed it the pointer is null and this is skipped.
    if (outputContext->pb != nullptr && !(outputContext->oformat->flags & AVFMT_NOFILE)) avio_closep(&outputContext->pb);
    avformat_free_context(outputContext);
    outputContext = nullptr;
  }
  // The streams belonged to the format context and went with it, so the pointers are only cleared.
  videoStream = audioStream = nullptr;
  for (AVFrame*& f : framePool_) av_frame_free(&f);
  framePool_.clear();
  encodedFrame = nullptr;
  isOpen = 0;
}

// The encoder keeps the pictures it holds back for B-frames (and those its
// threads are working on) until it is done with them; writing into one of
// those would change a picture not yet encoded, and copying it away first
// costs a whole picture per frame. So the pictures rotate through a small
// pool that grows to the encoder's delay and then stays.
AVFrame* VidCompressorFF::NextEncodedFrame() {
  // A frame is writable when nobody else holds a reference to its buffers, so those the encoder
  // still keeps are passed over.
  for (AVFrame* f : framePool_)
    if (av_frame_is_writable(f)) return encodedFrame = f;
  AVFrame* f = av_frame_alloc();
  if (f == nullptr) return nullptr;
  // Format and size must be set before av_frame_get_buffer, which works out the planes from them.
  // Open therefore calls this only once the codec context has its pixel format.
  f->format = videoCodecContext->pix_fmt;
  f->width = width;
  f->height = height;
  if (av_frame_get_buffer(f, 0) < 0) {
    av_frame_free(&f);
    return nullptr;
  }
  framePool_.push_back(f);
  return encodedFrame = f;
}

bool VidCompressorFF::Open(const char* name, const Image& first, float rate, char* err, const WaveFormat* wave) {
  FreeAll();
  int sampleRate = 0, bits = 16;
  channels = 0;
  if (wave != nullptr && wave->channels > 0) {
    channels = wave->channels;
    sampleRate = static_cast<int>(wave->samplesPerSec);
    bits = wave->bitsPerSample;
    hasAudio = 1;
  } else {
    Log("No audio header.\n");
    hasAudio = 0;
  }
  width = first.Width();
  height = first.Height();
  frameRate = rate;
  // The pixbuf knows its channel count; stride / width misjudges narrow
  // pictures, whose rows are padded.
  const int bytesPerPixel = first.BytesPerPixel();
  Log("Attempting to create output video created successfully. %ldx%ldx%d at %f fps. Audio channels %d at %d Hz\n",
      static_cast<long>(width), static_cast<long>(height), bytesPerPixel, rate, channels, sampleRate);
  if (first.IsEmpty() || rate <= 0) return Fail(err, "Invalid output picture or frame rate.\n");

  AVCodecID codecId;
  if (encoderType == ENCODER_LOSSLESS_AVI) codecId = AV_CODEC_ID_HUFFYUV;
  else if (encoderType == ENCODER_MPEG4_AVI) codecId = AV_CODEC_ID_MPEG4;
  else return Fail(err, "Invalid encoder type.\n");

  audioPacketCount = 0;
  videoPts = audioPts = 0;
  const AVOutputFormat* format = nullptr;
  void* it = nullptr;
  while ((format = av_muxer_iterate(&it)) != nullptr) {
    Log("format found %s\n", format->name);
    if (strcmp(format->name, "avi") == 0) break;
  }
  if (format == nullptr) {
    Log("no output formats configured. Dumping build config: %s\n", avformat_configuration());
    return Fail(err, "Unable to configure output format.");
  }
  if (avformat_alloc_output_context2(&outputContext, format, nullptr, name) < 0 || outputContext == nullptr)
    return Fail(err, "Memory error\n");

  videoStream = avformat_new_stream(outputContext, nullptr);
  if (videoStream == nullptr) return Fail(err, "Could not alloc stream\n");
  Log("Using specified codec option. %d\n", static_cast<int>(codecId));
  const AVCodec* codec = avcodec_find_encoder(codecId);
  if (codec == nullptr) return Fail(err, "codec not found\n");
  videoCodecContext = avcodec_alloc_context3(codec);
  if (videoCodecContext == nullptr) return Fail(err, "codec not found\n");
  AVCodecContext* c = videoCodecContext;
  c->codec_type = AVMEDIA_TYPE_VIDEO;
  c->codec_id = codecId;
  c->width = width;
  c->height = height;
  // A whole rate is its own time base; others keep two decimals, rounded so
  // that 29.97 becomes 100/2997 and not the 2996 its float would truncate to.
  if (rate == std::floor(rate)) c->time_base = AVRational{1, static_cast<int>(rate)};
  else c->time_base = AVRational{100, static_cast<int>(std::lround(rate * 100.0))};
  c->framerate = av_inv_q(c->time_base);
  c->rc_max_rate = 0;
  c->rc_buffer_size = 0;
  c->bit_rate = 0;
  c->qmin = 2;
  c->qmax = 4;
  c->gop_size = 25;
  c->max_b_frames = 3;
  // HuffYUV's first format is 4:2:2, which refuses odd widths and is not
  // lossless for RGB pictures; its RGB24 form is both.
  c->pix_fmt = codecId == AV_CODEC_ID_HUFFYUV ? AV_PIX_FMT_RGB24
                                              : (codec->pix_fmts != nullptr ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P);
  if (outputContext->oformat->flags & AVFMT_GLOBALHEADER &&
      (strcmp(format->name, "mp4") == 0 || strcmp(format->name, "mov") == 0 || strcmp(format->name, "3gp") == 0))
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (codecId == AV_CODEC_ID_MPEG4) c->codec_tag = MKTAG('X', 'V', 'I', 'D');
  // Every core encodes: MPEG-4 by slices (one per thread), HuffYUV by
  // frames. The ffmpeg tool does the same for these codecs.
  c->thread_count = 0;
  c->thread_type = FF_THREAD_SLICE | FF_THREAD_FRAME;
  if (avcodec_open2(c, codec, nullptr) < 0) return Fail(err, "could not open codec\n");
  if (avcodec_parameters_from_context(videoStream->codecpar, c) < 0) return Fail(err, "could not open codec\n");
  videoStream->time_base = c->time_base;
  videoStream->avg_frame_rate = c->framerate;
  sourcePixelFormat = bytesPerPixel == 3 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_RGBA;
  if (NextEncodedFrame() == nullptr) return Fail(err, "Memory error\n");

  if (hasAudio) {
    audioStream = avformat_new_stream(outputContext, nullptr);
    if (audioStream == nullptr) return Fail(err, "Could not alloc audio stream\n");
    Log("Requested output with %d bits per audio sample. Forcing to 16 bpp.\n", bits);
    bytesPerSample = bits / 8;
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (pcm == nullptr) return Fail(err, "Audio output codec not found.\n");
    audioCodecContext = avcodec_alloc_context3(pcm);
    if (audioCodecContext == nullptr) return Fail(err, "Audio output codec not found.\n");
    AVCodecContext* a = audioCodecContext;
    a->codec_type = AVMEDIA_TYPE_AUDIO;
    av_channel_layout_default(&a->ch_layout, channels);
    a->sample_fmt = AV_SAMPLE_FMT_S16;
    a->sample_rate = sampleRate;
    a->time_base = AVRational{1, sampleRate};
    a->bit_rate = static_cast<int64_t>(channels) * sampleRate * bits;
    Log("Using default PCM codec. Bitrate %d.\n", static_cast<int>(a->bit_rate));
    if (avcodec_open2(a, pcm, nullptr) < 0) return Fail(err, "Unable to open audio output codec.\n");
    if (avcodec_parameters_from_context(audioStream->codecpar, a) < 0)
      return Fail(err, "Unable to open audio output codec.\n");
    audioStream->time_base = a->time_base;
  }

  av_dump_format(outputContext, 0, name, 1);
  writeFailed_ = false;
  closeFailure_.clear();
  // The system's cause after the name: a missing folder, no room, no right,
  // or an older file beside which no new one can be made.
  const Status begun = output_.Begin(name);
  int opened = 0;
  if (!begun || (opened = avio_open(&outputContext->pb, output_.Path().c_str(), AVIO_FLAG_WRITE)) < 0) {
    char cause[AV_ERROR_MAX_STRING_SIZE] = {};
    if (begun) av_strerror(opened, cause, sizeof cause);
    char text[1200];
    snprintf(text, sizeof text, "Could not open '%s': %s\n", name, begun ? cause : begun.reason().c_str());
    return Fail(err, text);
  }
  if (avformat_write_header(outputContext, nullptr) < 0) return Fail(err, "Invalid output format parameters\n");
  isOpen = 1;
  return true;
}

// Sends everything the encoder has ready to the file.
bool VidCompressorFF::Drain(AVCodecContext* ctx, AVStream* st, const char* failText) {
  for (;;) {
    int r = avcodec_receive_packet(ctx, packet_);
    // EAGAIN means the encoder wants more input, and EOF that a flush is complete. Both are normal
    // ends of the loop.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // The muxer may have replaced the stream's time base while writing the header, so stamps are
    // converted from the encoder's units instead of being passed through.
    av_packet_rescale_ts(packet_, ctx->time_base, st->time_base);
    packet_->stream_index = st->index;
    // The muxer takes over the packet's data and leaves the packet blank, ready for the next
    // round.
    if (av_interleaved_write_frame(outputContext, packet_) < 0) {
      fprintf(stderr, "%s", failText);
      // Remembered beyond this call, so that Close discards the file even if the caller ignores
      // the false returned here.
      writeFailed_ = true;
      return false;
    }
    if (ctx == audioCodecContext) ++audioPacketCount;
  }
}

bool VidCompressorFF::WriteVideoFrame(const Image& input) {
  const Image* picture = &input;
  Image scaled;
  if (input.Width() != width || input.Height() != height) {
    Log("*");
    // If the copy or the scaling fails, picture still points at the input. Its size then rules out
    // the direct conversion below, and the swscale path resizes it instead.
    if (scaled.CopyFrom(input) && scaled.Scale(width, height, false)) picture = &scaled;
  }
  if (!isOpen) return false;
  const AVPixelFormat src = picture->BytesPerPixel() == 3 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_RGBA;
  const AVPixelFormat dst = videoCodecContext->pix_fmt;
  if (dst == AV_PIX_FMT_YUV420P && picture->Width() == width && picture->Height() == height) {
    // MPEG-4's format: our own conversion (see video/yuv.h).
    if (NextEncodedFrame() == nullptr) return false;
    RgbToYuv420(picture->Pixels(), picture->RowStride(), picture->BytesPerPixel(), width, height,
                encodedFrame->data, encodedFrame->linesize);
  } else {
    // The old context is handed in and the result replaces it, null included, so a later call
    // after a failure starts without one.
    g_conversion = ThreadedScaler(g_conversion, picture->Width(), picture->Height(), src, width, height, dst,
                                  SWS_FAST_BILINEAR);
    if (g_conversion == nullptr) {
      Log("Cannot initialize the conversion context\n");
      return false;
    }
    // This may switch encodedFrame to another pool picture, so it has to come before the plane
    // pointers are read below.
    if (NextEncodedFrame() == nullptr) return false;
    ScalerPicture from, to;
    // RGB sources are packed, so only plane 0 is filled in. The destination may be planar, so its
    // four plane slots are copied.
    from.data[0] = picture->Pixels();
    from.stride[0] = picture->RowStride();
    from.width = picture->Width();
    from.height = picture->Height();
    from.format = src;
    for (int i = 0; i < 4; ++i) {
      to.data[i] = encodedFrame->data[i];
      to.stride[i] = encodedFrame->linesize[i];
    }
    to.width = width;
    to.height = height;
    to.format = dst;
    if (!ScaleInto(g_conversion, from, to)) return false;
  }
  // Today's muxer insists on increasing time stamps: the frame index in the
  // codec's time base (one tick per frame at a whole rate, 100 at 29.97).
  encodedFrame->pts = av_rescale_q(videoPts++, av_inv_q(videoCodecContext->framerate), videoCodecContext->time_base);
  // The encoder takes its own reference to the picture. Until it lets go, NextEncodedFrame sees
  // this frame as not writable and picks another.
  if (avcodec_send_frame(videoCodecContext, encodedFrame) < 0) return false;
  return Drain(videoCodecContext, videoStream, "Error while writing video frame\n");
}

bool VidCompressorFF::WriteAudioData(const uint8_t* data, int bytes) {
  if (!isOpen || !hasAudio) return false;
  ConvertTo16Bit(data, bytes, bytesPerSample * 8, pcm_);
  const int samples = bytes / (bytesPerSample > 0 ? bytesPerSample : 2);
  // pcm_ is counted as 16-bit samples: 4000 bytes in stereo make 4000 / (2 * 2) = 1000 per
  // channel. The count above covers all channels together and serves only the log.
  const int perChannel = static_cast<int>(pcm_.size()) / (2 * channels);
  // A chunk too short for one sample in every channel writes nothing and is not an error.
  if (perChannel <= 0) return true;
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) {
    Log("Unable to allocate audio buffer.\n");
    return false;
  }
  frame->format = AV_SAMPLE_FMT_S16;
  frame->nb_samples = perChannel;
  frame->sample_rate = audioCodecContext->sample_rate;
  av_channel_layout_copy(&frame->ch_layout, &audioCodecContext->ch_layout);
  bool ok = av_frame_get_buffer(frame, 0) >= 0;
  if (!ok) Log("Unable to allocate audio buffer.\n");
  if (ok) {
    memcpy(frame->data[0], pcm_.data(), static_cast<size_t>(perChannel) * 2 * channels);
    frame->pts = audioPts;
    // Advances by samples per channel, so a chunk of 1000 stereo samples starting at 0 puts the
    // next one at 1000. Sound is thus laid end to end.
    audioPts += perChannel;
    ok = avcodec_send_frame(audioCodecContext, frame) >= 0;
  }
  av_frame_free(&frame);
  if (!ok) return false;
  Log("input buffer size %d, output buffer size %d. %d samples\n", bytes, perChannel * 2 * channels, samples);
  return Drain(audioCodecContext, audioStream, "Error while writing audio frame\n");
}

// The start and end times are ignored: pictures are stamped by their index at the constant rate
// given to Open.
bool VidCompressorFF::WriteVideo(const Image& picture, int64_t, int64_t, char*) { return WriteVideoFrame(picture); }

bool VidCompressorFF::WriteAudio(const AudioFrame& chunk, char*) {
  if (!hasAudio) {
    Log("Got an audio frame for video without sound. Discarding. VidCompressorWebm::WriteOutputAudioFrame()\n");
    return false;
  }
  return WriteAudioData(chunk.data, chunk.used);
}

// Returns true when nothing is open, so a second call after a failed Close also succeeds. The
// reason for the failure stays in closeFailure_ until an Open gets as far as clearing it.
bool VidCompressorFF::Close() {
  if (!isOpen) return true;
  // Frames the encoder still holds (B-frames) are flushed before the
  // trailer, or the last pictures would be lost.
  if (avcodec_send_frame(videoCodecContext, nullptr) >= 0)
    Drain(videoCodecContext, videoStream, "Error while writing video frame\n");
  if (audioCodecContext != nullptr && avcodec_send_frame(audioCodecContext, nullptr) >= 0)
    Drain(audioCodecContext, audioStream, "Error while writing audio frame\n");
  bool whole = av_write_trailer(outputContext) >= 0 && !writeFailed_;
  // A full disk shows in the I/O context's error or when it is closed.
  AVIOContext*& io = outputContext->pb;
  if (io != nullptr) {
    // The error has to be read before avio_closep, which frees the context and nulls the pointer.
    if (io->error < 0) whole = false;
    if (avio_closep(&io) < 0) whole = false;
  }
  // Everything is released before the pending file is committed or discarded, so neither happens
  // while the file is still open.
  FreeAll();
  const std::string target = output_.Target();
  if (!whole) {
    closeFailure_ = "unable to finish the output video " + target + ": the file could not be written whole (is the disk full?)";
    output_.Discard();
    return false;
  }
  if (const Status kept = output_.Commit(); !kept) {
    closeFailure_ = "unable to finish the output video " + target + ": " + kept.reason();
    return false;
  }
  return true;
}

// Drops the job without flushing or writing a trailer. FreeAll clears isOpen, so the destructor's
// Close won't try to finish the file.
void VidCompressorFF::Abandon() {
  FreeAll();
  output_.Discard();
}

}  // namespace vist
