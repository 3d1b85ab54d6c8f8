// The project file reader on whole files, then the project text made from
// what it read: that text reads back the same (or is refused for a line
// break the reader kept inside a line).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "workflows/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vist::fuzz::Quiet();
  const std::string path = vist::fuzz::ScratchFile(data, size, ".prj");
  vist::ProjectData read;
  int lines = -1;
  const vist::Status got = vist::ReadProject(path, read, &lines);
  // The one refusal of a file that was read: a number line that holds no
  // whole number.
  if (!got) {
    vist::fuzz::Require(got.reason().find("should be a whole number") != std::string::npos,
                        "ReadProject could not read an existing file");
    return 0;
  }
  vist::fuzz::Require(lines >= 0 && lines <= 7, "a line count outside 0..7");
  for (const std::string* s : {&read.leftPath, &read.rightPath, &read.outputFolder, &read.filterFile})
    vist::fuzz::Require(s->find('\n') == std::string::npos, "a line holding a line break");

  // Written again under another name, as Save Project would.
  const std::string saved = "/projects/again.prj";
  std::string text;
  if (vist::ProjectText(saved, read, text).ok()) {
    vist::ProjectData back;
    int backLines = 0;
    vist::fuzz::Require(vist::ParseProject(saved, text, back, backLines).ok() && backLines == 7,
                        "a written project without its seven lines");
    vist::fuzz::Require(back.leftPath == read.leftPath && back.rightPath == read.rightPath &&
                            back.format == read.format && back.outputFolder == read.outputFolder &&
                            back.filterFile == vist::ProjectFilterFile(saved) &&
                            back.sliderOffset == read.sliderOffset && back.locked == read.locked,
                        "a written project that reads back otherwise");
  } else {
    bool carriageReturn = false;
    for (const std::string* s : {&read.leftPath, &read.rightPath, &read.outputFolder})
      carriageReturn = carriageReturn || s->find('\r') != std::string::npos;
    vist::fuzz::Require(carriageReturn, "a project refused without a line break in it");
  }
  return 0;
}
