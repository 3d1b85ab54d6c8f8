#include "video/video_files.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "image/fileformats.h"

namespace vist {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Video containers and raw video streams by the demuxer that reads them,
// with the extensions their files carry. Many demuxers (MPEG program and
// transport streams, ASF) recognise files by their contents and list no
// extension, and many that do list some read sound or subtitles only, so
// the names come from here and the installed FFmpeg decides which count.
struct Container {
  const char* demuxer;
  const char* extensions;
};
const Container kContainers[] = {
    {"mov", "mov,mp4,m4v,3gp,3g2,mj2,psp,ismv,f4v,qt"},
    {"matroska", "mkv,mk3d,webm"},
    {"avi", "avi,divx"},
    {"asf", "wmv,asf,dvr-ms"},
    {"mpeg", "mpg,mpeg,vob,m2p,mod,tod,vro,evo"},
    {"mpegts", "ts,mts,m2ts,m2t,tp,trp"},
    {"mpegvideo", "m1v,m2v,mpv"},
    {"m4v", "m4v"},
    {"h264", "h264,264"},
    {"hevc", "hevc,h265,265"},
    {"obu", "obu"},
    {"ivf", "ivf"},
    {"flv", "flv"},
    {"ogg", "ogv"},
    {"rm", "rm,rmvb"},
    {"dv", "dv,dif"},
    {"mxf", "mxf"},
    {"nut", "nut"},
    {"yuv4mpegpipe", "y4m"},
    {"vc1", "vc1"},
    {"gxf", "gxf"},
    {"wtv", "wtv"},
    {"nsv", "nsv"},
    {"smk", "smk"},
    {"bink", "bik"},
    {"amv", "amv"},
    {"vivo", "viv"},
};

std::set<std::string> PictureExtensions() {
  std::set<std::string> out;
  for (const FileFormatInfo& f : kFileFormats) out.insert(std::string(f.extension));
  out.insert("jpeg");
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* l = formats; l != nullptr; l = l->next) {
    gchar** exts = gdk_pixbuf_format_get_extensions(static_cast<GdkPixbufFormat*>(l->data));
    for (gchar** e = exts; e != nullptr && *e != nullptr; ++e) out.insert(Lower(*e));
    g_strfreev(exts);
  }
  g_slist_free(formats);
  return out;
}

std::vector<std::string> MakeTable() {
  const std::set<std::string> pictures = PictureExtensions();
  std::set<std::string> found;
  for (const Container& c : kContainers) {
    if (av_find_input_format(c.demuxer) == nullptr) continue;
    std::istringstream list(c.extensions);
    std::string ext;
    while (std::getline(list, ext, ','))
      if (!pictures.count(ext)) found.insert(ext);
  }
  return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace

const std::vector<std::string>& VideoFileExtensions() {
  static const std::vector<std::string> table = MakeTable();
  return table;
}

bool IsVideoFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string ext = Lower(path.substr(dot + 1));
  const std::vector<std::string>& table = VideoFileExtensions();
  return std::binary_search(table.begin(), table.end(), ext);
}

std::vector<std::string> VideoFilePatterns() {
  std::vector<std::string> out;
  for (const std::string& e : VideoFileExtensions()) out.push_back("*." + e);
  return out;
}

}  // namespace vist
