// Vireoenc on FFmpeg: one output file is one Encoder, VP8 pictures through
// libvpx and Vorbis sound (libvorbis, or FFmpeg's own encoder where that is
// missing) in FFmpeg's WebM muxer.
#include "vireoenc.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "vireo_common.h"

using vireo::AvError;
using vireo::Fail;

namespace {

constexpr int kMaxDimension = 16383;  // VP8's limit
constexpr int kMaxChannels = 8;
constexpr int kMinBitRateKbps = 64;   // tiny pictures still get a usable stream
constexpr int kKeyFrameSeconds = 2;   // a key frame at least this often, for seeking
constexpr double kVorbisQuality = 4;  // VBR quality, about 128 kbit/s for stereo

// State of one output file, from CreateVideo to FreeVideo. Pictures go through sws into picture
// and then the VP8 encoder; sound goes through swr into fifo, is cut into encoder-sized blocks in
// soundFrame and then encoded. Both encoders hand their packets through the one shared packet to
// the muxer in output. The sound members audio, audioStream, swr, fifo and soundFrame stay null
// when the file has no sound.
struct Encoder {
  std::string target;     // the name asked for (a link's own file where it is one)
  std::string temporary;  // where the file is written until it is finished
  AVFormatContext* output = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* soundFrame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  int width = 0, height = 0, bytesPerPixel = 3;
  AVRational rate{25, 1};
  // Time stamp of the last picture in units of one picture; -1 lets the first picture take 0.
  int64_t lastPts = -1;
  int channels = 0, sampleRate = 0;
  bool soundStarted = false;
  // Counts on from the start time of the first sound block, so it is also the time stamp of the
  // next block in units of one sample.
  int64_t soundPts = 0;  // samples written so far, from the sound's start
  bool headerWritten = false;
  bool failed = false;  // a write failed: the file is not finished

  // Also cleans up an encoder that Create left half built, so each member must be null or valid at
  // any moment. The two streams belong to output and go with it.
  ~Encoder() {
    if (output != nullptr) {
      // avformat_free_context does not close the file, so that comes first. After Finish or a
      // handled failure pb is already null and this is skipped.
      if (output->pb != nullptr) avio_closep(&output->pb);
      avformat_free_context(output);
    }
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&picture);
    av_frame_free(&soundFrame);
    av_packet_free(&packet);
    sws_freeContext(sws);
    swr_free(&swr);
    if (fifo != nullptr) av_audio_fifo_free(fifo);
  }
};

Encoder* Of(void* handle) { return static_cast<Encoder*>(handle); }

// The frame rate as a fraction: whole rates and the NTSC family exactly.
AVRational RateOf(float fps) {
  // 29.97 is 0.03 away from 30, so it is not whole; times 1.001 it is 29.99997, which rounds to 30
  // and gives 30000/1001. 12.5 fits neither test and becomes 25/2 through av_d2q.
  const double whole = std::round(fps);
  if (std::fabs(fps - whole) < 0.001) return AVRational{static_cast<int>(whole), 1};
  const double ntsc = std::round(fps * 1.001);
  if (std::fabs(fps * 1.001 - ntsc) < 0.005) return AVRational{static_cast<int>(ntsc) * 1000, 1001};
  return av_d2q(fps, 1001000);
}

// --- the file: written under a temporary name beside the target ------------

mode_t CurrentUmask() {
  // umask() can only tell the mask by setting a new one for the whole process, which would disturb
  // files other threads create at that moment. Reading it from /proc changes nothing.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  // The usual mask, for systems where /proc or the Umask line is not there.
  return 022;
}

// The file a symbolic link names; the name itself otherwise.
std::string ResolveLink(const std::string& path) {
  // lstat looks at the link itself, where stat would follow it. A link that realpath cannot
  // resolve, such as one to a file that does not exist, keeps its own name.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Makes an empty temporary beside the target with the permissions the target
// has (or a new file gets). Where the folder takes no new file, the target is
// written directly.
void MakeTemporary(Encoder& e) {
  // The temporary has to be in the target's own folder, because rename in Finish works only within
  // one file system. "/a/b.webm" gives "/a/.b.webm.part-XXXXXX.webm", with the X's replaced by
  // mkstemps; a name without a slash gives a temporary in the current folder.
  const size_t slash = e.target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : e.target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? e.target : e.target.substr(slash + 1);
  std::string pattern = folder + "." + name + ".part-XXXXXX.webm";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // The 5 is the length of the ".webm" suffix that follows the X's; the two must change together.
  const int fd = mkstemps(buffer.data(), 5);
  if (fd < 0) {
    // Equal names are the sign for direct writing: DropTemporary then deletes nothing and Finish
    // skips the rename.
    e.temporary = e.target;
    return;
  }
  struct stat old;
  // mkstemps makes the file readable by its owner only, and rename would carry that over to the
  // target. A new file gets 0666 without the mask's bits, so 0644 for a mask of 022.
  fchmod(fd, stat(e.target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask()));
  close(fd);
  e.temporary = buffer.data();
}

// Leaves the file alone when it is the target itself, and does nothing before MakeTemporary has
// set a name.
void DropTemporary(const Encoder& e) {
  if (!e.temporary.empty() && e.temporary != e.target) unlink(e.temporary.c_str());
}

// --- encoding -----------------------------------------------------------------

// Sends what the encoder has ready to the muxer.
int Drain(Encoder& e, AVCodecContext* codec, AVStream* stream) {
  // One frame may yield no packet or several, so packets are taken until the encoder wants more
  // input (EAGAIN) or has been flushed to its end (EOF). Neither is a failure.
  for (;;) {
    const int r = avcodec_receive_packet(codec, e.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return VIREOENC_OK;
    if (r < 0) return Fail(VIREOENC_ENCODE_FAILED, "Encoding failed: %s", AvError(r).c_str());
    // The muxer may have replaced the stream's time base when the header was written. With 1/25 in
    // the encoder and 1/1000 in the stream, time stamp 3 becomes 120.
    av_packet_rescale_ts(e.packet, codec->time_base, stream->time_base);
    e.packet->stream_index = stream->index;
    // Takes over the packet's data and leaves the packet blank, so the same one serves for the
    // next round. The muxer holds packets back as needed to put sound and pictures in time order.
    const int w = av_interleaved_write_frame(e.output, e.packet);
    if (w < 0) return Fail(VIREOENC_WRITE_FAILED, "Writing %s failed: %s", e.target.c_str(), AvError(w).c_str());
  }
}

// Hands one frame to the encoder and writes out what comes of it. A null frame starts the flush,
// after which the encoder accepts no more frames. Draining after each frame keeps the encoder's
// output from filling up and refusing the next one.
int Send(Encoder& e, AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
  const int r = avcodec_send_frame(codec, frame);
  if (r < 0 && r != AVERROR_EOF) return Fail(VIREOENC_ENCODE_FAILED, "Encoding failed: %s", AvError(r).c_str());
  return Drain(e, codec, stream);
}

int OpenVideoStream(Encoder& e, int bitRateKbps) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libvpx");
  if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_VP8);
  if (codec == nullptr) return Fail(VIREOENC_CREATE_FAILED, "This FFmpeg has no VP8 encoder");
  e.video = avcodec_alloc_context3(codec);
  e.videoStream = avformat_new_stream(e.output, nullptr);
  if (e.video == nullptr || e.videoStream == nullptr) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  AVCodecContext* c = e.video;
  c->width = e.width;
  c->height = e.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one picture, so AddPicture can use plain picture numbers as time stamps.
  c->time_base = av_inv_q(e.rate);
  c->framerate = e.rate;
  // Kilobits to bits per second; a request of 0 or less also ends up at the minimum, 64000.
  c->bit_rate = static_cast<int64_t>(std::max(bitRateKbps, kMinBitRateKbps)) * 1000;
  // 25 pictures per second give 50, 29.97 give 60. Below about a quarter picture per second the
  // product rounds to 0, hence the lower bound of 1.
  c->gop_size = std::max(1, static_cast<int>(std::lround(av_q2d(e.rate) * kKeyFrameSeconds)));
  // hardware_concurrency may answer 0 when it does not know, which the clamp turns into 1.
  c->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  // The container wants the codec's setup data in its own header rather than in the packets. The
  // flag must be set before the encoder is opened.
  if (e.output->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Quick enough to keep up with the program's own processing, without
  // look-ahead so that nothing waits in the encoder but the last picture.
  av_opt_set(c->priv_data, "deadline", "good", 0);
  av_opt_set_int(c->priv_data, "cpu-used", 4, 0);
  av_opt_set_int(c->priv_data, "lag-in-frames", 0, 0);
  const int r = avcodec_open2(c, codec, nullptr);
  if (r < 0) return Fail(VIREOENC_CREATE_FAILED, "Unable to open the VP8 encoder: %s", AvError(r).c_str());
  // Comes after avcodec_open2, since opening fills in setup data that the stream's description
  // needs.
  if (avcodec_parameters_from_context(e.videoStream->codecpar, c) < 0) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  e.videoStream->time_base = c->time_base;
  e.videoStream->avg_frame_rate = e.rate;
  e.picture = av_frame_alloc();
  if (e.picture == nullptr) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  e.picture->format = c->pix_fmt;
  e.picture->width = e.width;
  e.picture->height = e.height;
  if (av_frame_get_buffer(e.picture, 0) < 0) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  // Source and destination have the same size, so only the colour format changes. With 4 bytes per
  // pixel the fourth is ignored, not used as transparency.
  e.sws = sws_getContext(e.width, e.height, e.bytesPerPixel == 4 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24, e.width,
                         e.height, c->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (e.sws == nullptr) return Fail(VIREOENC_CREATE_FAILED, "Unable to convert pictures of %dx%d", e.width, e.height);
  return VIREOENC_OK;
}

int OpenAudioStream(Encoder& e) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis");
  const bool own = codec == nullptr;
  if (own) codec = avcodec_find_encoder(AV_CODEC_ID_VORBIS);
  if (codec == nullptr) return Fail(VIREOENC_CREATE_FAILED, "This FFmpeg has no Vorbis encoder");
  e.audio = avcodec_alloc_context3(codec);
  e.audioStream = avformat_new_stream(e.output, nullptr);
  if (e.audio == nullptr || e.audioStream == nullptr) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  AVCodecContext* c = e.audio;
  av_channel_layout_default(&c->ch_layout, e.channels);
  c->sample_rate = e.sampleRate;
  // Takes the first format the encoder lists; swr and the FIFO are set up for the same one, so the
  // rest of the code does not depend on which it is.
  c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  c->time_base = AVRational{1, e.sampleRate};
  c->flags |= AV_CODEC_FLAG_QSCALE;
  c->global_quality = static_cast<int>(kVorbisQuality * FF_QP2LAMBDA);
  // FFmpeg marks its own Vorbis encoder as experimental and refuses to open it without this.
  if (own) c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (e.output->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int r = avcodec_open2(c, codec, nullptr);
  if (r < 0)
    return Fail(VIREOENC_CREATE_FAILED, "Unable to open the Vorbis encoder for %d channels at %d Hz: %s", e.channels,
                e.sampleRate, AvError(r).c_str());
  if (avcodec_parameters_from_context(e.audioStream->codecpar, c) < 0) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  e.audioStream->time_base = c->time_base;
  // Input and encoder share the channel layout and rate, so swr changes only the sample format and
  // no resampling delay builds up in it.
  AVChannelLayout in;
  av_channel_layout_default(&in, e.channels);
  const int s = swr_alloc_set_opts2(&e.swr, &c->ch_layout, c->sample_fmt, e.sampleRate, &in, AV_SAMPLE_FMT_S16,
                                    e.sampleRate, 0, nullptr);
  av_channel_layout_uninit(&in);
  if (s < 0 || swr_init(e.swr) < 0) return Fail(VIREOENC_CREATE_FAILED, "Unable to convert the sound");
  // frame_size is known only once the encoder is open and may be 0. This is just a starting size,
  // as AddSound enlarges the queue when needed.
  e.fifo = av_audio_fifo_alloc(c->sample_fmt, e.channels, std::max(c->frame_size, 1024));
  e.soundFrame = av_frame_alloc();
  if (e.fifo == nullptr || e.soundFrame == nullptr) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  return VIREOENC_OK;
}

// Checks the request, then builds the encoder step by step. On failure it returns with whatever
// was made so far, and CreateVideo deletes that. Both encoders are opened before any file is made,
// so a refused format leaves nothing on disk.
int Create(Encoder& e, const char* fileName, int32_t width, int32_t height, float frameRate, int32_t bytesPerPixel,
           int32_t bitRate, int32_t channels, int32_t samplesPerSecond) {
  // The limits also keep the row size that AddPicture computes small: at most 16383 x 4 = 65532
  // bytes.
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
    return Fail(VIREOENC_BAD_ARGUMENT, "Pictures of %dx%d cannot be written as VP8 (1 to %d pixels each way)", width,
                height, kMaxDimension);
  if (!std::isfinite(frameRate) || frameRate <= 0 || frameRate > 1000)
    return Fail(VIREOENC_BAD_ARGUMENT, "A frame rate of %g cannot be written", static_cast<double>(frameRate));
  if (bytesPerPixel != 3 && bytesPerPixel != 4)
    return Fail(VIREOENC_BAD_ARGUMENT, "Pictures of %d bytes per pixel cannot be written", bytesPerPixel);
  // The sample rate is not looked at when there are no channels.
  if (channels < 0 || channels > kMaxChannels || (channels > 0 && (samplesPerSecond < 1 || samplesPerSecond > 384000)))
    return Fail(VIREOENC_BAD_ARGUMENT, "Sound of %d channels at %d Hz cannot be written", channels, samplesPerSecond);
  e.width = width;
  e.height = height;
  e.bytesPerPixel = bytesPerPixel;
  e.rate = RateOf(frameRate);
  e.channels = channels;
  e.sampleRate = samplesPerSecond;
  // Finish renames over the target; with the link's own name that would replace the link instead
  // of the file it points to.
  e.target = ResolveLink(fileName);
  e.packet = av_packet_alloc();
  if (e.packet == nullptr) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  int r = avformat_alloc_output_context2(&e.output, nullptr, "webm", nullptr);
  if (r < 0 || e.output == nullptr) return Fail(VIREOENC_CREATE_FAILED, "This FFmpeg cannot write WebM files");
  if ((r = OpenVideoStream(e, bitRate)) != VIREOENC_OK) return r;
  if (channels > 0 && (r = OpenAudioStream(e)) != VIREOENC_OK) return r;
  MakeTemporary(e);
  r = avio_open(&e.output->pb, e.temporary.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) {
    DropTemporary(e);
    return Fail(VIREOENC_CREATE_FAILED, "Unable to create %s: %s", e.target.c_str(), AvError(r).c_str());
  }
  r = avformat_write_header(e.output, nullptr);
  if (r < 0) {
    // Closing here sets pb to null, so the destructor does not close it again.
    avio_closep(&e.output->pb);
    DropTemporary(e);
    return Fail(VIREOENC_WRITE_FAILED, "Unable to write %s: %s", e.target.c_str(), AvError(r).c_str());
  }
  e.headerWritten = true;
  return VIREOENC_OK;
}

// Encodes whole encoder frames from the sound FIFO; with `all` the rest too.
int EncodeSound(Encoder& e, bool all) {
  // An encoder with frame_size 0 sets no block size; 1024 samples is then used. With that size and
  // 2500 samples queued, two blocks go out and 452 wait for more sound, or go out as a last short
  // block when `all` is set.
  const int size = e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
  const bool anySize = (e.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  while (av_audio_fifo_size(e.fifo) >= size || (all && av_audio_fifo_size(e.fifo) > 0)) {
    const int n = std::min(av_audio_fifo_size(e.fifo), size);
    AVFrame* f = e.soundFrame;
    // The encoder may still hold the previous block's data, so the frame lets go of it and gets a
    // new buffer each time.
    av_frame_unref(f);
    f->format = e.audio->sample_fmt;
    f->sample_rate = e.sampleRate;
    // A short last block is padded with silence where the encoder takes only
    // whole blocks.
    f->nb_samples =
        (n < size && !anySize && !(e.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) ? size : n;
    if (av_channel_layout_copy(&f->ch_layout, &e.audio->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0)
      return Fail(VIREOENC_NO_MEMORY, "Out of memory");
    // Must come before the read: the queue then overwrites the first n samples and the padding
    // behind them stays silent.
    av_samples_set_silence(f->data, 0, f->nb_samples, e.channels, e.audio->sample_fmt);
    if (av_audio_fifo_read(e.fifo, reinterpret_cast<void**>(f->data), n) != n)
      return Fail(VIREOENC_ENCODE_FAILED, "The sound queue failed");
    f->pts = e.soundPts;
    // Counts the padding too, since the encoder receives it as sound.
    e.soundPts += f->nb_samples;
    if (const int r = Send(e, e.audio, e.audioStream, f); r != VIREOENC_OK) return r;
  }
  return VIREOENC_OK;
}

int AddPicture(Encoder& e, const uint8_t* buffer, uint32_t startMs) {
  // The encoder may still refer to the last picture's data; this gives the frame its own copy in
  // that case, so that converting does not change a picture still in use.
  if (av_frame_make_writable(e.picture) < 0) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  const uint8_t* src[4] = {buffer, nullptr, nullptr, nullptr};
  // Rows are expected top-down and without padding between them, so the caller's buffer must hold
  // width x height x bytesPerPixel bytes.
  const int stride[4] = {e.width * e.bytesPerPixel, 0, 0, 0};
  sws_scale(e.sws, src, stride, 0, e.height, e.picture->data, e.picture->linesize);
  // Rounds the start time to the nearest picture number. At 25 per second 40 ms gives 1 and 50 ms
  // gives 1.25, so also 1; the second is moved on to 2, because time stamps must rise from picture
  // to picture.
  int64_t pts = std::llround(static_cast<double>(startMs) / 1000.0 * av_q2d(e.rate));
  if (pts <= e.lastPts) pts = e.lastPts + 1;
  e.lastPts = pts;
  e.picture->pts = pts;
  return Send(e, e.video, e.videoStream, e.picture);
}

int AddSound(Encoder& e, const uint8_t* pcm, int32_t bytes, uint32_t startMs) {
  // Samples per channel, at 2 bytes each. Bytes beyond the last whole group are left out: 4098
  // bytes of stereo make 1024, with 2 bytes over.
  const int frames = bytes / (2 * e.channels);
  if (frames == 0) return VIREOENC_OK;
  // Only the first block with samples in it sets the position: 500 ms at 48000 Hz starts at sample
  // 24000. Later blocks follow on directly, whatever their startMs.
  if (!e.soundStarted) {
    e.soundPts = std::llround(static_cast<double>(startMs) / 1000.0 * e.sampleRate);
    e.soundStarted = true;
  }
  // An upper bound for what the conversion can return, used both to enlarge the queue and to size
  // the buffer.
  const int room = swr_get_out_samples(e.swr, frames);
  if (room < 0 || av_audio_fifo_realloc(e.fifo, av_audio_fifo_size(e.fifo) + room) < 0)
    return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  uint8_t** out = nullptr;
  if (av_samples_alloc_array_and_samples(&out, nullptr, e.channels, room, e.audio->sample_fmt, 0) < 0)
    return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  // Interleaved input is a single plane; the output has one plane per channel if the encoder's
  // format is planar.
  const uint8_t* in[1] = {pcm};
  const int made = swr_convert(e.swr, out, room, in, frames);
  int r = VIREOENC_OK;
  if (made < 0)
    r = Fail(VIREOENC_ENCODE_FAILED, "Unable to convert the sound");
  else if (made > 0 && av_audio_fifo_write(e.fifo, reinterpret_cast<void**>(out), made) != made)
    r = Fail(VIREOENC_NO_MEMORY, "Out of memory");
  // The samples of all channels are one allocation that starts at out[0]; the pointer array is a
  // second one and must be freed after it. The failures above only set r, so that this point is
  // reached.
  av_freep(&out[0]);
  av_freep(&out);
  return r != VIREOENC_OK ? r : EncodeSound(e, false);
}

// Flushes both encoders and writes the end of the file.
int Finish(Encoder& e) {
  int r = VIREOENC_OK;
  if (e.audio != nullptr) {
    r = EncodeSound(e, true);
    // The null frame must follow the last queued samples, as the encoder takes nothing after it.
    if (r == VIREOENC_OK) r = Send(e, e.audio, e.audioStream, nullptr);
  }
  if (r == VIREOENC_OK) r = Send(e, e.video, e.videoStream, nullptr);
  // The trailer is written only when both encoders are fully drained, since no packet can follow
  // it.
  if (r == VIREOENC_OK) {
    const int t = av_write_trailer(e.output);
    if (t < 0) r = Fail(VIREOENC_WRITE_FAILED, "Unable to finish %s: %s", e.target.c_str(), AvError(t).c_str());
  }
  // Closing flushes the last bytes: a full disk may show only here.
  const int c = avio_closep(&e.output->pb);
  if (r == VIREOENC_OK && c < 0)
    r = Fail(VIREOENC_WRITE_FAILED, "Unable to finish %s: %s", e.target.c_str(), AvError(c).c_str());
  // The data is forced to disk before the rename, so that a crash cannot leave the target's name
  // on a file whose contents never arrived. Until the rename succeeds, an earlier file of that
  // name stays as it was.
  if (r == VIREOENC_OK && e.temporary != e.target) {
    const int fd = open(e.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced || rename(e.temporary.c_str(), e.target.c_str()) != 0)
      r = Fail(VIREOENC_WRITE_FAILED, "Unable to finish %s: %s", e.target.c_str(), strerror(errno));
  }
  if (r != VIREOENC_OK) DropTemporary(e);
  return r;
}

}  // namespace

// --- the exports ---------------------------------------------------------------

VIREO_EXPORT int CreateVideo(void** handle, const char* fileName, int32_t width, int32_t height, float frameRate,
                             int32_t bytesPerPixel, int32_t bitRate, int32_t channels, int32_t samplesPerSecond) {
  if (handle == nullptr) return Fail(VIREOENC_BAD_ARGUMENT, "No handle to create into");
  *handle = nullptr;
  if (fileName == nullptr || *fileName == '\0') return Fail(VIREOENC_BAD_ARGUMENT, "No file name");
  Encoder* e = new (std::nothrow) Encoder;
  if (e == nullptr) return Fail(VIREOENC_NO_MEMORY, "Out of memory");
  int r;
  // Exceptions, such as a failed string allocation, must not leave through the C interface, so
  // they become an error code here and in the other calls.
  try {
    r = Create(*e, fileName, width, height, frameRate, bytesPerPixel, bitRate, channels, samplesPerSecond);
  } catch (...) {
    r = Fail(VIREOENC_NO_MEMORY, "Out of memory");
  }
  if (r != VIREOENC_OK) {
    delete e;
    return r;
  }
  *handle = e;
  return VIREOENC_OK;
}

VIREO_EXPORT int AddImage(void* handle, const uint8_t* buffer, uint32_t startMs) {
  Encoder* e = Of(handle);
  if (e == nullptr || buffer == nullptr) return Fail(VIREOENC_BAD_ARGUMENT, "No video or no picture");
  // After one failed write the file has a hole in it, so further pictures and sound are refused
  // and FreeVideo discards the temporary. Bad arguments, by contrast, leave the encoder usable.
  if (e->failed) return Fail(VIREOENC_WRITE_FAILED, "Writing %s failed before", e->target.c_str());
  int r;
  try {
    r = AddPicture(*e, buffer, startMs);
  } catch (...) {
    r = Fail(VIREOENC_NO_MEMORY, "Out of memory");
  }
  e->failed = r != VIREOENC_OK;
  return r;
}

VIREO_EXPORT int AddAudio(void* handle, const uint8_t* pcm, int32_t bytes, uint32_t startMs) {
  Encoder* e = Of(handle);
  if (e == nullptr || pcm == nullptr || bytes < 0) return Fail(VIREOENC_BAD_ARGUMENT, "No video or no sound");
  // Also protects AddSound, which divides by the channel count; that is 0 exactly when there is no
  // sound encoder.
  if (e->audio == nullptr) return Fail(VIREOENC_BAD_ARGUMENT, "%s was made without sound", e->target.c_str());
  if (e->failed) return Fail(VIREOENC_WRITE_FAILED, "Writing %s failed before", e->target.c_str());
  int r;
  try {
    r = AddSound(*e, pcm, bytes, startMs);
  } catch (...) {
    r = Fail(VIREOENC_NO_MEMORY, "Out of memory");
  }
  e->failed = r != VIREOENC_OK;
  return r;
}

// Finishes the file and releases the encoder. The handle is gone afterwards even when an error is
// returned, so the call cannot be repeated; the result is the only word on whether the file was
// completed.
VIREO_EXPORT int FreeVideo(void* handle) {
  Encoder* e = Of(handle);
  if (e == nullptr) return Fail(VIREOENC_BAD_ARGUMENT, "No video");
  int r;
  if (e->failed) {
    r = Fail(VIREOENC_WRITE_FAILED, "%s was not finished: writing it failed", e->target.c_str());
    // The failed file gets no trailer and no rename; it is closed and its temporary removed, which
    // leaves an existing target untouched unless it was being written directly.
    avio_closep(&e->output->pb);
    DropTemporary(*e);
  } else {
    try {
      r = Finish(*e);
    } catch (...) {
      r = Fail(VIREOENC_NO_MEMORY, "Out of memory");
      DropTemporary(*e);
    }
  }
  delete e;
  return r;
}

VIREO_EXPORT int GetErrorMessage(char* buffer, int32_t* length) { return vireo::CopyLastError(buffer, length); }
