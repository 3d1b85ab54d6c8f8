// The project file reader on whole files, then the writer on what it read:
// the project written again reads back the same (or is refused for a line
// break the reader kept inside a line).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"
#include "processing/filter_list.h"
#include "workflows/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vist::fuzz::Quiet();
  const std::string path = vist::fuzz::ScratchFile(data, size, ".prj");
  vist::ProjectData read;
  int lines = -1;
  vist::fuzz::Require(vist::ReadProject(path, read, &lines).ok(), "ReadProject could not read an existing file");
  vist::fuzz::Require(lines >= 0 && lines <= 7, "a line count outside 0..7");
  for (const std::string* s : {&read.leftPath, &read.rightPath, &read.outputFolder, &read.filterFile})
    vist::fuzz::Require(s->find('\n') == std::string::npos, "a line holding a line break");

  const std::string out = path + ".out.prj";
  vist::FilterList filters;
  vist::ParamPool pool;
  const vist::Status written = vist::WriteProject(out, read, filters, pool);
  if (written.ok()) {
    vist::ProjectData back;
    vist::fuzz::Require(vist::ReadProject(out, back).ok(), "a written project that cannot be read");
    vist::fuzz::Require(back.leftPath == read.leftPath && back.rightPath == read.rightPath &&
                            back.format == read.format && back.outputFolder == read.outputFolder &&
                            back.filterFile == vist::ProjectFilterFile(out) &&
                            back.sliderOffset == read.sliderOffset && back.locked == read.locked,
                        "a written project that reads back otherwise");
  } else {
    bool carriageReturn = false;
    for (const std::string* s : {&read.leftPath, &read.rightPath, &read.outputFolder})
      carriageReturn = carriageReturn || s->find('\r') != std::string::npos;
    vist::fuzz::Require(carriageReturn, "a project refused without a line break in it");
  }
  std::remove(out.c_str());
  std::remove(vist::ProjectFilterFile(out).c_str());
  return 0;
}
