// The video commands of vistereon-cli, run as the built tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "image/imagefile.h"
#include "support/fixtures.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

// Runs the built command-line tool as a separate process and judges it from outside: by exit
// status, by printed text, and by probing or decoding the files it leaves. Most commands pass
// through one small helper that returns the exit status and can hand back the output; the
// interrupt test starts the tool itself because it has to signal it. Throughout, 0 is success, 1 a
// run that failed and 2 a command line that was turned down. Clips of known length and content
// come from the shared fixtures, so frame counts and pixel values can be worked out beforehand.
// Outputs go to a temporary folder.
int Cli(const std::string& args, std::string* out = nullptr) {
  return test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, out);
}

TEST(CliVideo, ConvertJoinFramesAndInfo) {
  const std::string sbs = test::SideBySideClip(true);
  const std::string dir = test::TempDir();
  std::string out;
  ASSERT_EQ(Cli("info '" + sbs + "'", &out), 0) << out;
  EXPECT_NE(out.find("Left video: Frame Rate - 25, Frame Count - 50, Codec - h264"), std::string::npos);
  EXPECT_NE(out.find("Sound: Sampling Rate - 44100, Channels - 2"), std::string::npos);

  // No --encoder is given, so the .avi name alone leads to XVID, and without --frames all 50
  // frames counted by info must arrive.
  ASSERT_EQ(Cli("video convert '" + sbs + "' " + dir + "/a.avi --from parallel --to colour-anaglyph --audio", &out), 0)
      << out;
  EXPECT_EQ(test::ProbeFrames(dir + "/a.avi"), 50);
  EXPECT_EQ(test::ProbeTag(dir + "/a.avi", "v:0"), "XVID");
  EXPECT_EQ(test::ProbeStreams(dir + "/a.avi", "audio"), 1);

  // The source has sound, but this command leaves out --audio, so the result must hold no audio
  // stream.
  ASSERT_EQ(Cli("video convert '" + sbs + "' " + dir + "/b.avi --from 0 --to above/below --encoder lossless --frames 10"), 0);
  EXPECT_EQ(test::ProbeFrames(dir + "/b.avi"), 10);
  EXPECT_EQ(test::ProbeStreams(dir + "/b.avi", "audio"), 0);

  // Frames count from 0, so the last of the 50 is 49 and a start of 50 is the first value out of
  // range. That depends on the clip and exits 1, whereas an unknown encoder name is a usage error
  // and exits 2.
  EXPECT_EQ(Cli("video convert '" + sbs + "' " + dir + "/c.avi --from 0 --to 2 --start 50", &out), 1);
  EXPECT_NE(out.find("error: Please check the start time. It is after the end of at least one of the video clips."),
            std::string::npos)
      << out;
  EXPECT_EQ(Cli("video convert '" + sbs + "' " + dir + "/c.avi --from 0 --to 2 --encoder h265"), 2);

  const std::string left = test::EyeClip("eye_left40.avi", 40, "25", false, false);
  const std::string right = test::EyeClip("eye_right30.avi", 30, "25", true, false);
  // The right clip sets the length: 30 frames less the 3 skipped give 27, while the left one has
  // frames to spare. The delay of 2 must not shorten the right clip, or 25 would come out.
  ASSERT_EQ(Cli("video join " + left + " " + right + " " + dir + "/j.avi --to 2 --start 3 --delay 2 --encoder lossless"), 0);
  EXPECT_EQ(test::ProbeFrames(dir + "/j.avi"), 27);

  // %d takes the frame's number in the clip, not a counter from 0: start 5 with count 3 names f5,
  // f6 and f7, and a missing f8 shows that the count was kept.
  ASSERT_EQ(Cli("video frames " + left + " " + dir + "/f%d.png --start 5 --count 3"), 0);
  for (int n : {5, 6, 7}) EXPECT_TRUE(std::filesystem::exists(dir + "/f" + std::to_string(n) + ".png")) << n;
  EXPECT_FALSE(std::filesystem::exists(dir + "/f8.png"));
  // Without %d there is no place for the frame number, so the name is refused as a usage error.
  EXPECT_EQ(Cli("video frames " + left + " " + dir + "/g.png"), 2);
}

// --decoder system reads the inputs with GStreamer: the lossless clips give
// the pictures FFmpeg gives, frame for frame (from a frame-exact start), in
// `video frames` and in the jobs; an unknown decoder is a usage error.
TEST(CliVideo, DecoderOptionReadsWithTheSystemDecoder) {
  const std::string left = test::EyeClip("eye_left40.avi", 40, "25", false, false);
  const std::string right = test::EyeClip("eye_right30.avi", 30, "25", true, false);
  const std::string dir = test::TempDir();
  std::string out;
  ASSERT_EQ(Cli("video frames " + left + " " + dir + "/s%d.png --start 17 --count 3 --decoder system --verbose", &out),
            0);
  // Equal pictures cannot tell which decoder ran, since a silent fallback to FFmpeg would give the
  // same ones. The log lines settle it, which is why both commands use --verbose.
  EXPECT_NE(out.find("Selecting Dshow player by default."), std::string::npos);
  EXPECT_EQ(out.find("falling back to FFMPEG"), std::string::npos);
  ASSERT_EQ(Cli("video frames " + left + " " + dir + "/f%d.png --start 17 --count 3 --verbose", &out), 0);
  EXPECT_NE(out.find("DShow disabled, using FFMPEG."), std::string::npos);
  for (int n : {17, 18, 19}) {
    SCOPED_TRACE(n);
    Image system, ffmpeg;
    ASSERT_TRUE(LoadImage(dir + "/s" + std::to_string(n) + ".png", system));
    ASSERT_TRUE(LoadImage(dir + "/f" + std::to_string(n) + ".png", ffmpeg));
    EXPECT_TRUE(test::SameBytes(system, ffmpeg));
    // Frame n of the clip carries 4 * n in this channel, so 17, 18 and 19 give 68, 72 and 76. This
    // catches both decoders being off by the same number of frames, which comparing them with each
    // other would miss.
    EXPECT_EQ(test::Px(system, 0, 0, 2), 4 * n);
  }
  // Both joins are encoded losslessly, so any differing byte comes from reading the inputs. From
  // frame 3 the 30-frame right clip leaves 27.
  ASSERT_EQ(Cli("video join " + left + " " + right + " " + dir + "/js.avi --to 2 --start 3 --encoder lossless "
                "--decoder system"),
            0);
  ASSERT_EQ(Cli("video join " + left + " " + right + " " + dir + "/jf.avi --to 2 --start 3 --encoder lossless"), 0);
  const std::vector<Image> bySystem = test::ReadFrames(dir + "/js.avi"), byFFmpeg = test::ReadFrames(dir + "/jf.avi");
  ASSERT_EQ(bySystem.size(), 27u);
  // The sizes must agree before the loop below, which indexes both lists with one counter.
  ASSERT_EQ(byFFmpeg.size(), bySystem.size());
  for (size_t i = 0; i < bySystem.size(); ++i) EXPECT_TRUE(test::SameBytes(bySystem[i], byFFmpeg[i])) << i;
  EXPECT_EQ(Cli("video convert " + left + " " + dir + "/c.avi --from 0 --to 2 --decoder quicktime", &out), 2);
  EXPECT_NE(out.find("unknown decoder 'quicktime' (ffmpeg system webm)"), std::string::npos) << out;
}

// Frames go through the same output checks as every other command: none is
// written over an existing file under --no-clobber, nor over the input.
TEST(CliVideo, FramesRefuseToReplaceWhatTheyMayNot) {
  const std::string clip = test::EyeClip("eye_left40.avi", 40, "25", false, false);
  const std::string dir = test::TempDir();
  { std::ofstream(dir + "/f6.png") << "mine"; }
  std::string out;
  // The blocked name is the middle one of f5, f6 and f7, so a check made frame by frame would
  // already have left f5.png behind.
  EXPECT_EQ(Cli("video frames " + clip + " " + dir + "/f%d.png --start 5 --count 3 --no-clobber", &out), 1);
  EXPECT_NE(out.find("output exists (--no-clobber): " + dir + "/f6.png"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/f5.png"));  // checked before the first frame is written
  // A hard link is the input file under a second name, so comparing paths would not reveal it.
  // Frame 7 turns the pattern into exactly that name, and --type png is given because the name
  // ends in .avi.
  std::filesystem::create_hard_link(clip, dir + "/clip7.avi");
  EXPECT_EQ(Cli("video frames " + clip + " " + dir + "/clip%d.avi --start 7 --count 1 --type png", &out), 2);
  EXPECT_NE(out.find("is one of the inputs"), std::string::npos) << out;
  // Writing through the link would have changed the clip itself; its 40 frames show that it is
  // intact.
  EXPECT_EQ(test::ProbeFrames(clip), 40);
}

// A failing video command names the cause of its failure, never whatever
// the log said last.
TEST(CliVideo, FailuresPrintTheirReason) {
  const std::string sbs = test::SideBySideClip(true);
  const std::string dir = test::TempDir();
  std::filesystem::create_directory(dir + "/taken.webm");
  struct Case {
    // The reason is looked for anywhere in the output, so an entry may give only the start of a
    // message, as the one for none.avi does by ending at the folder.
    std::string args;
    std::string reason;
  } cases[] = {
      {"video convert '" + sbs + "' " + dir + "/missing/o.webm --from 0 --to 2",
       "error: Could not create output video: Unable to create " + dir +
           "/missing/o.webm: No such file or directory."},
      // A finished file that cannot take its name (a folder has it) fails
      // the run instead of passing for written.
      {"video convert '" + sbs + "' " + dir + "/taken.webm --from 0 --to 2",
       "error: Could not finish the output video: Unable to finish " + dir + "/taken.webm: Is a directory."},
      {"video join '" + sbs + "' '" + sbs + "' " + dir + "/taken.webm --to 2",
       "error: Could not finish the output video: Unable to finish " + dir + "/taken.webm: Is a directory."},
      {"video convert '" + sbs + "' " + dir + "/missing/o.avi --from 0 --to 2",
       "error: Could not open '" + dir + "/missing/o.avi'"},
      {"video convert '" + dir + "/none.avi' " + dir + "/o.avi --from 0 --to 2", "error: no such file: " + dir},
      {"video join '" + sbs + "' '" + sbs + "' " + dir + "/j.avi --to 2 --filters " + dir + "/none.flt",
       "error: no such filter set: " + dir + "/none.flt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(Cli(c.args + " --no-progress", &out), 1);
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_EQ(out.find("Got frame"), std::string::npos) << out;
  }
}

// Encoder type 1 through the AV writer library: WMV with sound, AVI with a
// codec named on the command line or none, and the codec list.
TEST(CliVideo, WmvAndAviThroughTheAvWriter) {
  const std::string sbs = test::SideBySideClip(true);
  const std::string dir = test::TempDir();
  std::string out;
  // The list must offer the names that the conversions below pass to --codec or expect by default.
  ASSERT_EQ(Cli("encoders", &out), 0) << out;
  EXPECT_NE(out.find("wmv       Windows Media File (.wmv); --codec:"), std::string::npos) << out;
  EXPECT_NE(out.find("avenc_wmv2"), std::string::npos) << out;
  EXPECT_NE(out.find("none                 no compression (default)"), std::string::npos) << out;
  EXPECT_NE(out.find("sound: avenc_wmav2"), std::string::npos) << out;
  ASSERT_EQ(Cli("video convert '" + sbs + "' " + dir +
                    "/a.wmv --from parallel --to colour-anaglyph --audio --frames 20 --no-progress",
                &out),
            0)
      << out;
  EXPECT_EQ(test::ProbeFrames(dir + "/a.wmv"), 20);
  EXPECT_EQ(test::ProbeCodec(dir + "/a.wmv", "v:0"), "wmv2");
  EXPECT_EQ(test::ProbeCodec(dir + "/a.wmv", "a:0"), "wmav2");

  // The .avi name alone would choose XVID, so --encoder avi is needed to reach this writer.
  ASSERT_EQ(Cli("video convert '" + sbs + "' " + dir + "/b.avi --from 0 --to 2 --encoder avi --codec avenc_mpeg4 "
                "--frames 5 --no-progress",
                &out),
            0)
      << out;
  EXPECT_EQ(test::ProbeFrames(dir + "/b.avi"), 5);
  EXPECT_EQ(test::ProbeCodec(dir + "/b.avi", "v:0"), "mpeg4");
  ASSERT_EQ(Cli("video convert '" + sbs + "' " + dir + "/c.avi --from 0 --to 2 --encoder avi --frames 3 --no-progress"),
            0);
  // With no --codec the listed default, none, applies, and the probe reports uncompressed video.
  EXPECT_EQ(test::ProbeCodec(dir + "/c.avi", "v:0"), "rawvideo");
  EXPECT_EQ(test::ProbeFrames(dir + "/c.avi"), 3);

  // The two refusals differ because .avi does not select the AV writer, so --codec has nothing to
  // act on, while .wmv does select it and the complaint is then about the codec's name.
  EXPECT_EQ(Cli("video convert '" + sbs + "' " + dir + "/d.avi --from 0 --to 2 --codec avenc_mpeg4", &out), 2);
  EXPECT_NE(out.find("--codec goes with --encoder wmv or avi"), std::string::npos) << out;
  EXPECT_EQ(Cli("video convert '" + sbs + "' " + dir + "/d.wmv --from 0 --to 2 --codec avenc_mpeg4", &out), 2);
  EXPECT_NE(out.find("no WMV video codec 'avenc_mpeg4'; the codecs are: none avenc_wmv2 avenc_wmv1"),
            std::string::npos)
      << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/d.avi") || std::filesystem::exists(dir + "/d.wmv"));
}

// Ctrl-C during a video convert: exit 130; a new name gets a playable file
// of the frames so far, an older file of that name is left as it was.
TEST(CliVideo, InterruptClosesAPlayableFileAndKeepsAnOlderOne) {
  const std::string clip = test::LongSideBySideClip();
  for (bool older : {false, true}) {
  SCOPED_TRACE(older ? "over an older file" : "new name");
  const std::string output = test::TempDir() + "/int.avi";
  const std::string olderBytes = "an older file that must survive";
  if (older) {
    std::ofstream(output, std::ios::binary) << olderBytes;
  }
  // Forking and executing directly gives the process id of the tool itself, so the signal reaches
  // it and the wait status is its own.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string tool = std::string(VIST_BUILD_DIR) + "/vistereon-cli";
    execl(tool.c_str(), tool.c_str(), "video", "convert", clip.c_str(), output.c_str(), "--from", "0", "--to", "4",
          "--encoder", "lossless", "--audio", "--no-progress", static_cast<char*>(nullptr));
    // Reached only if execl fails. The child must leave here without returning into the test code,
    // and _exit skips the exit handlers and buffered output copied from the parent.
    _exit(127);
  }
  // Wait (without a clock) until frames are being written, then Ctrl-C. The
  // file grows beside its name (".int.avi.part-XXXXXX.avi") until it is
  // whole.
  const auto writtenSoFar = [&] {
    // Gives the size of the growing temporary, or 0 when there is none; the check after the
    // interrupt relies on that 0. Searching backwards from position 0 can match only at the start
    // of the name.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(output).parent_path(), ec))
      if (e.path().filename().string().rfind(".int.avi.part-", 0) == 0) return e.file_size(ec);
    return std::uintmax_t{0};
  };
  while (writtenSoFar() < 20000) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its id once it has ended. FAIL then
    // leaves the test, so no signal is sent to a process already collected.
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "finished before it could be interrupted";
    EXPECT_EQ(std::filesystem::exists(output), older) << "the name is taken before the file is whole";
    usleep(1000);
  }
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The tool has to catch the signal and exit by itself; a process killed by SIGINT would not
  // count as exited. 130 is the shell convention of 128 plus signal number 2.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(writtenSoFar(), 0u) << "the temporary is left behind";
  if (older) {
    std::ifstream in(output, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == olderBytes) << "the older file was replaced";
    // The older file is plain text, not video, so the probes below apply only to the new name.
    continue;
  }
  // Counting frames proves that the file was closed properly, and the upper bound that the
  // conversion was really cut short. The sound must survive the early close too.
  const int frames = test::ProbeFrames(output);
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 500);
  EXPECT_EQ(test::ProbeStreams(output, "audio"), 1);
  }
}

}  // namespace
}  // namespace vist
