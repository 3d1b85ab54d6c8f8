// The command table of vistereon-cli and the helpers every command shares.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/cancel.h"
#include "platform/status.h"

namespace vist {
struct Session;
}

namespace vist::cli {

// What a FORMAT option takes: the help lists exactly what the parser accepts.
enum class FormatRange {
  None,              // not a FORMAT option
  Layouts,           // layouts 0-27
  LayoutsAndDisplays // layouts 0-27 and display types 28-37
};

// An option a command accepts. Options without a value are flags. Every text
// here lives as long as the program: the help prints from these pointers.
struct OptionSpec {
  const char* name;   // "--to"
  const char* value;  // "FORMAT", or nullptr for a flag
  const char* help;
  bool repeatable = false;
  FormatRange formats = FormatRange::None;
  // Takes every argument after it up to the next option ("--left A B C").
  bool takesList = false;
  // The one-letter form ("-q"), or nullptr.
  const char* shortName = nullptr;
};

// --json: a command that prints its result as one JSON object lists this
// among its options; the parser refuses --json on every other command.
inline constexpr OptionSpec kJsonOption = {"--json", nullptr, "print the result as one JSON object on stdout"};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;  // name -> values ("" for flags)

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  // The last value given for an option, or `fallback`.
  std::string Get(const std::string& name, const std::string& fallback = "") const;
  const std::vector<std::string>& All(const std::string& name) const;
};

struct Command {
  const char* name;      // "combine", or "video convert" for a two-word command
  const char* synopsis;  // "LEFT RIGHT OUT --to FORMAT [...]"
  const char* summary;   // one line
  std::vector<OptionSpec> options;
  int minPositional;
  int maxPositional;  // -1: any number
  int (*run)(const ParsedArgs& args);
  // Printed after the options: what a positional argument takes. Read when
  // the help is printed, never kept as a pointer.
  std::string details = {};
};

// Commands register themselves from their own source files.
struct CommandRegistrar {
  explicit CommandRegistrar(Command command);
};
const std::vector<Command>& Commands();

// --- helpers for commands ------------------------------------------------------

// The session of the running command: its filter list, parameters and video
// slots, fresh for every run.
Session& CurrentSession();

// A usage error: prints "error: <message>" and the command's usage; answers kUsage.
int UsageError(const std::string& message);
// An operation failure: "error: <reason>"; the reason defaults to the last
// one recorded (SetReason), which is also the last message the run showed.
// Answers kFailed, or kInterrupted when Ctrl-C or SIGTERM stopped the run.
int Failure(const std::string& reason = "");
int Failure(const Status& status);
// Set by Ctrl-C or SIGTERM: the token a command hands its long operations.
CancelToken InterruptToken();
// A picture was left unsaved because Ctrl-C or SIGTERM arrived: the run's
// failure then answers kInterrupted.
void NoteInterruptedBeforeSaving();
// The last reason recorded in this run.
std::string LastReason();
// Records a reason for a later Failure().
void SetReason(const std::string& reason);

// --quiet: nothing but errors (and the --json result) is printed.
bool Quiet();
// A note for the person at the terminal (a value filled in, a warning):
// "TEXT" on stderr, unless --quiet.
void Note(const std::string& text);

// The usage error for outputs whose type is unknown: an output to standard
// output (-) has no extension to take it from and needs --type.
int UnknownOutputType(const ParsedArgs& args, const std::vector<std::string>& outputs);

// The option `name` of the running command; null when it has none.
const OptionSpec* CurrentOption(const std::string& name);

// FORMAT: an ID (0-27, or 0-37 when display types are allowed) or a catalogue
// name, ignoring case, spaces and / - _ ( ).
std::optional<int> ParseFormat(const std::string& text, bool allowDisplayTypes);
// "Valid formats: 0 Parallel, 1 Cross Eyed, ..." for error messages.
std::string FormatNamesList(bool withDisplayTypes);

// TYPE: jpg png bmp jps bms psd mpo raw or an ID 0-7; without --type, from
// the output name's extension. nullopt: unknown (a usage error).
std::optional<int> ParseImageType(const std::string& text);
std::optional<int> ImageTypeFor(const ParsedArgs& args, const std::string& output);

// Refuses an output that is one of the inputs (kUsage) or that exists under
// --no-clobber (kFailed), and "-" (standard input or output) given for more
// than one input or more than one output (kUsage). Answers kOk when the
// outputs may be written.
int CheckOutputs(const ParsedArgs& args, const std::vector<std::string>& inputs,
                 const std::vector<std::string>& outputs);

// A picture read anyway although its file is damaged: "warning: PATH is
// damaged: WHAT" on stderr at once, and in the run's --json result.
void NoteDamagedPicture(const std::string& path, const std::string& what);
// --strict: a damaged input picture is an error, not a warning.
bool StrictInputs();

class JsonObject;
// Prints a command's JSON result on stdout, with the damaged inputs of the
// run (if any) as "damaged": [{"file": ..., "problem": ...}].
void PrintJson(const JsonObject& result);

// Minimal JSON output: one object on stdout.
class JsonObject {
 public:
  JsonObject& Add(const std::string& key, const std::string& value);
  JsonObject& Add(const std::string& key, const char* value) { return Add(key, std::string(value)); }
  JsonObject& Add(const std::string& key, long long value);
  JsonObject& Add(const std::string& key, int value) { return Add(key, static_cast<long long>(value)); }
  JsonObject& Add(const std::string& key, double value);
  JsonObject& Add(const std::string& key, bool value);
  JsonObject& AddRaw(const std::string& key, const std::string& json);
  std::string Str() const;
  static std::string Quote(const std::string& s);
  // A number as JSON writes it (six significant digits, a decimal point in
  // every locale).
  static std::string Number(double value);

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace vist::cli
