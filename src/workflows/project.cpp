/*
 * Turns a project into seven lines of text and back, and moves that text to and from disk. On
 * saving, WriteProject has ProjectText build the lines, stores the filter list through
 * SaveFilterSet, then replaces the project file. On loading, ReadProject gathers the bytes under a
 * size limit and ParseProject splits, checks and resolves them; the filter set itself is not
 * loaded here, only its path. Writer and parser share no table of lines, so a change to the order
 * in one must be made in the other.
 */
#include "workflows/project.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/safe_file.h"
#include "processing/filter_list.h"
#include "workflows/config.h"

namespace vist {

namespace {

constexpr size_t kLargestProject = 1 << 20;

// Lets the early returns in ReadProject close the file without a call of their own.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

bool IsProjectFileName(const std::string& path) {
  // Keeps the pointer below from starting before the string. No dot is asked for, so "prj" and
  // "myprj" pass as well.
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
  // "/a.b/clip" has its last dot before nameStart and becomes "/a.b/clip.prj"; "/v/clip.avi"
  // becomes "/v/clip.prj".
  if (dot != std::string::npos && dot > nameStart) stem = chosen.substr(0, dot);
  return stem + ".prj";
}

std::string ProjectFilterFile(const std::string& projectPath) { return projectPath + ".flt"; }

Status ProjectText(const std::string& path, const ProjectData& project, std::string& text) {
  const std::string filterFile = ProjectFilterFile(path);
  // The filter set's name is checked too, since it is built from `path`, which may itself hold a
  // line break.
  const std::pair<const char*, const std::string*> names[] = {
      {"left file", &project.leftPath},
      {"right file", &project.rightPath},
      {"output folder", &project.outputFolder},
      {"project file", &filterFile},
  };
  for (const auto& [what, name] : names)
    if (HasLineBreak(*name))
      return Status::Error(std::string("the ") + what + " name holds a line break, which a project file cannot keep: " +
                           *name);
  // Cleared only after the checks, so a refusal leaves the caller's `text` as it was.
  text.clear();
  text += project.leftPath + "\n";
  text += project.rightPath + "\n";
  text += std::to_string(project.format) + "\n";
  text += project.outputFolder + "\n";
  text += filterFile + "\n";
  text += std::to_string(project.sliderOffset) + "\n";
  text += std::string(project.locked ? "1" : "0") + "\n";
  return Status::Ok();
}

Status ParseProject(const std::string& path, const std::string& bytes, ProjectData& project, int& lines) {
  project = ProjectData{};
  std::vector<std::string> text;
  size_t start = 0;
  // Whatever follows the seventh line is ignored. A last line without a line end still counts, and
  // empty input gives no lines.
  while (start < bytes.size() && text.size() < 7) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text.push_back(std::move(line));
    start = end + 1;
  }
  // Counted before the padding below, so that a missing number line (stays 0) can be told from an
  // empty one (refused).
  lines = static_cast<int>(text.size());
  text.resize(7);
  // The three numbers. A line that is there must be a whole number: a
  // project edited by hand into "2x" must not open as some other layout.
  const std::pair<int, const char*> numberLines[] = {{2, "stereo layout"}, {5, "slider offset"}, {6, "lock"}};
  int32_t numbers[7] = {};
  for (const auto& [index, what] : numberLines) {
    if (index >= lines) continue;
    long long v = 0;
    // The range is tested before narrowing: 2147483648 is refused rather than turned into another
    // number.
    if (!ParseWholeNumber(text[index], v) || v < INT32_MIN || v > INT32_MAX) {
      project = ProjectData{};
      return Status::Error(path + " is no project file: line " + std::to_string(index + 1) + " (the " + what +
                           ") should be a whole number, not \"" + text[index] + "\"");
    }
    numbers[index] = static_cast<int32_t>(v);
  }
  // A project written by hand may name its files relative to itself.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // An empty name stays empty instead of becoming the folder. For "/v/a.prj", "left.avi" gives
  // "/v/left.avi".
  auto resolve = [&folder](const std::string& name) {
    return name.empty() || name[0] == '/' ? name : folder + name;
  };
  project.leftPath = resolve(text[0]);
  project.rightPath = resolve(text[1]);
  project.format = numbers[2];
  project.outputFolder = resolve(text[3]);
  project.filterFile = resolve(text[4]);
  project.sliderOffset = numbers[5];
  project.locked = numbers[6] != 0;
  return Status::Ok();
}

Status WriteProject(const std::string& path, const ProjectData& project, const FilterList& filters,
                    const ParamPool& pool) {
  std::string text;
  // Done before anything is written, so a refused name leaves both files on disk untouched.
  if (const Status made = ProjectText(path, project, text); !made) return made;
  if (const Status saved = SaveFilterSet(ProjectFilterFile(path), filters, pool); !saved) return saved;
  Log("Saving project: %s\n", path.c_str());
  const Status written = ReplaceFileWithBytes(path, text.data(), text.size());
  if (!written) return Status::Error("cannot write " + path + ": " + written.reason());
  return Status::Ok();
}

Status ReadProject(const std::string& path, ProjectData& project, int* lines) {
  if (lines) *lines = 0;
  project = ProjectData{};
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Status::Error("cannot open " + path + ": " + std::strerror(errno));
  std::string bytes;
  char chunk[4096];
  size_t n = 0;
  // The size is tested before each read, so `bytes` passes the limit by at most one chunk, enough
  // to detect a file that is too large.
  while (bytes.size() <= kLargestProject && (n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
    bytes.append(chunk, n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(f.get())) return Status::Error("cannot read " + path + ": " + std::strerror(errno));
  if (bytes.size() > kLargestProject) return Status::Error(path + " is no project file: it is larger than 1 MiB");
  int found = 0;
  const Status parsed = ParseProject(path, bytes, project, found);
  // Set even when parsing refused a number, so the caller still learns how many lines there were.
  if (lines) *lines = found;
  return parsed;
}

}  // namespace vist
