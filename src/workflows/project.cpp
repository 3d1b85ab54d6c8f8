#include "workflows/project.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/log.h"
#include "platform/safe_file.h"
#include "processing/filter_list.h"
#include "workflows/config.h"

namespace vist {

namespace {

constexpr size_t kLargestProject = 1 << 20;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

bool IsProjectFileName(const std::string& path) {
  if (path.size() < 3) return false;
  const char* end = path.c_str() + path.size() - 3;
  return g_ascii_strncasecmp(end, "prj", 3) == 0;
}

std::string ProjectFileName(const std::string& chosen) {
  if (IsProjectFileName(chosen)) return chosen;
  const size_t slash = chosen.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = chosen.rfind('.');
  std::string stem = chosen;
  if (dot != std::string::npos && dot > nameStart) stem = chosen.substr(0, dot);
  return stem + ".prj";
}

std::string ProjectFilterFile(const std::string& projectPath) { return projectPath + ".flt"; }

Status WriteProject(const std::string& path, const ProjectData& project, const FilterList& filters,
                   const ParamPool& pool) {
  const std::string filterFile = ProjectFilterFile(path);
  const std::pair<const char*, const std::string*> texts[] = {
      {"left file", &project.leftPath},
      {"right file", &project.rightPath},
      {"output folder", &project.outputFolder},
      {"project file", &filterFile},
  };
  for (const auto& [what, text] : texts)
    if (HasLineBreak(*text))
      return Status::Error(std::string("the ") + what + " name holds a line break, which a project file cannot keep: " +
                           *text);
  if (const Status saved = SaveFilterSet(filterFile, filters, pool); !saved) return saved;
  std::string text;
  text += project.leftPath + "\n";
  text += project.rightPath + "\n";
  text += std::to_string(project.format) + "\n";
  text += project.outputFolder + "\n";
  text += filterFile + "\n";
  text += std::to_string(project.sliderOffset) + "\n";
  text += std::string(project.locked ? "1" : "0") + "\n";
  Log("Saving project: %s\n", path.c_str());
  const Status written = ReplaceFile(path, [&](const std::string& temporary) {
    File f(std::fopen(temporary.c_str(), "wb"));
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
    const int writeError = errno;
    const bool closed = std::fclose(f.release()) == 0;
    if (!ok) errno = writeError;
    return ok && closed;
  });
  if (!written) return Status::Error("cannot write " + path + ": " + written.reason());
  return Status::Ok();
}

Status ReadProject(const std::string& path, ProjectData& project, int* lines) {
  if (lines) *lines = 0;
  project = ProjectData{};
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Status::Error("cannot open " + path + ": " + std::strerror(errno));
  std::vector<char> bytes(kLargestProject + 1);
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (std::ferror(f.get())) return Status::Error("cannot read " + path + ": " + std::strerror(errno));
  if (n > kLargestProject) return Status::Error(path + " is no project file: it is larger than 1 MiB");
  std::vector<std::string> text;
  size_t start = 0;
  while (start < n && text.size() < 7) {
    const void* nl = std::memchr(bytes.data() + start, '\n', n - start);
    const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - bytes.data()) : n;
    std::string line(bytes.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text.push_back(std::move(line));
    start = end + 1;
  }
  if (lines) *lines = static_cast<int>(text.size());
  text.resize(7);
  // A project written by hand may name its files relative to itself.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  auto resolve = [&folder](const std::string& name) {
    return name.empty() || name[0] == '/' ? name : folder + name;
  };
  project.leftPath = resolve(text[0]);
  project.rightPath = resolve(text[1]);
  project.format = DecimalValue(text[2]);
  project.outputFolder = resolve(text[3]);
  project.filterFile = resolve(text[4]);
  project.sliderOffset = DecimalValue(text[5]);
  project.locked = DecimalValue(text[6]) != 0;
  return Status::Ok();
}

}  // namespace vist
