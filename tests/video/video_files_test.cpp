#include <gtest/gtest.h>

#include <algorithm>

#include "video/video_files.h"

namespace vist {
namespace {

// Names people's videos carry are videos, whatever their case; pictures
// (also the stereo ones and those the toolkit reads), sound and names
// without an extension are not.
TEST(VideoFiles, VideoNamesAreTheContainersFFmpegReads) {
  for (const char* name : {"a.mp4", "b.MKV", "c.mov", "d.webm", "e.ts", "f.mts", "g.m2ts", "h.mpg", "i.vob",
                           "j.avi", "k.wmv", "l.m4v", "m.3gp", "n.flv", "o.ogv", "/x.y/p.MPEG"})
    EXPECT_TRUE(IsVideoFileName(name)) << name;
  for (const char* name : {"a.jpg", "b.JPEG", "c.png", "d.jps", "e.mpo", "f.psd", "g.bmp", "h.gif", "i.tif",
                           "j.mp3", "k.wav", "l.m4a", "m.srt", "mp4", "folder.mp4/name", "name.", ""})
    EXPECT_FALSE(IsVideoFileName(name)) << name;
  const std::vector<std::string>& table = VideoFileExtensions();
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
  EXPECT_EQ(std::adjacent_find(table.begin(), table.end()), table.end());
  const std::vector<std::string> patterns = VideoFilePatterns();
  ASSERT_EQ(patterns.size(), table.size());
  EXPECT_NE(std::find(patterns.begin(), patterns.end(), "*.mts"), patterns.end());
}

}  // namespace
}  // namespace vist
