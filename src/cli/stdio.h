// "-" on the command line: standard input as an input, standard output as an
// output. The core reads and writes files by name, and the readers pick a
// picture's route by its name (an MPO, a Photoshop file) while the video
// workflows seek; so standard input is first copied whole into a temporary
// file named after its content, and an output to standard output is written
// to a temporary file that is copied to standard output when the command
// has succeeded (a failed command writes nothing there).
#pragma once

#include <string>

namespace vist::cli {

inline bool IsStdio(const std::string& arg) { return arg == "-"; }

// The file to read for an input argument: the argument itself, or for "-"
// the copy of standard input (read on the first call; later calls answer the
// same copy). Throws std::runtime_error with the reason when standard input
// cannot be read (a terminal, empty, a read error).
std::string InputFile(const std::string& arg);

// The file to write for an output argument: the argument itself, or for "-"
// a temporary file ending in "." + `extension`, copied to standard output at
// the end of a successful run. From the first such call on, whatever the
// command prints for standard output goes to standard error, so that nothing
// but the output reaches standard output. Throws std::runtime_error when no
// temporary file can be made.
std::string OutputFile(const std::string& arg, const std::string& extension);

// The run's part. BeginStdio(true) sends standard output to /dev/null
// (--quiet); an output to "-" is still written to the real one.
void BeginStdio(bool quiet);
// Copies the output of "-" to standard output when `status` is kOk, puts
// standard output back and removes the temporary files; answers `status`, or
// kFailed (after the error line) when standard output could not be written.
int EndStdio(int status);
// `reason` with the temporary files named as what they stand for
// ("standard input", "standard output").
std::string NameStdio(std::string reason);

}  // namespace vist::cli
