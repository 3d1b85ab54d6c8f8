/*
 * Turns an argument list into one command's run and its exit status. Commands enter a shared
 * registry through CommandRegistrar objects; Run looks the name up there, ParseArgs sorts the
 * remaining arguments into options and positionals, and the command's function receives them.
 * Around that call Run sets up the host, the signal handlers, the session and the stdio handling,
 * then commits or discards the pictures and takes the hooks down again. Helpers that commands call
 * back into, such as Failure, Note and PrintJson, read file-wide state that Run resets for each
 * command, so that state describes one run at a time.
 */
#include "cli/cli.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>

#include "cli/command.h"
#include "cli/stdio.h"
#include "cli/pictures.h"
#include "image/fileformats.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/safe_file.h"
#include "platform/threads.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"
#include "video/vplayer.h"
#include "workflows/session.h"

namespace vist::cli {

namespace {

// The list is a local static, built on first use, because registrars in other source files add to
// it during static initialisation, in an order the language does not fix between files. Pointers
// to its elements are kept during a run, so registration has to be over by then: a growing vector
// would move them.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

// Options every command takes.
const OptionSpec kCommonOptions[] = {
    {"--help", nullptr, "show this command's help"},
    {"--verbose", nullptr, "print the system's log lines on stderr"},
    {"--quiet", nullptr, "print nothing but errors (and the --json result): no progress bar, notes or results",
     false, FormatRange::None, false, "-q"},
    {"--no-progress", nullptr, "no progress bar"},
    {"--no-clobber", nullptr, "refuse to replace an existing output"},
    {"--strict", nullptr, "a damaged input picture is an error, not a warning"},
    {"--threads", "N", "use N worker threads (default: $VISTEREON_THREADS, else every core)"},
};

// Null until Run has matched a command name. UsageError goes by it: the command's own usage line
// when set, the tool's whole command list when not.
const Command* g_current = nullptr;
// Guards g_reason only; the other variables here are read and written without a lock.
std::mutex g_reasonMutex;
std::string g_reason;  // the last message the run showed, or a reason a command recorded
bool g_verbose = false;
bool g_quiet = false;
bool g_strict = false;
// Filled by NoteDamagedPicture, emptied by Run before each command, and added to the --json result
// by PrintJson.
std::vector<std::pair<std::string, std::string>> g_damaged;  // file, what is wrong
// Run makes a new one for each command and drops it at the end, so no setting carries over to the
// next run. CurrentSession makes one on demand if there is none.
std::unique_ptr<Session> g_session;

// The tool's videos open with FFmpeg unless a command's --decoder says
// otherwise: its output does not depend on which GStreamer plugins happen to
// be installed.
std::unique_ptr<Session> NewSession() {
  auto session = std::make_unique<Session>();
  DecoderSettings ffmpegOnly;
  ffmpegOnly.systemDecoderDisabled = true;
  session->video.SetDecoderSettings(ffmpegOnly);
  return session;
}

void PrintCommandUsage(const Command& c, FILE* out) {
  std::fprintf(out, "Usage: vistereon-cli %s %s\n", c.name, c.synopsis);
}

// Breaks lines longer than 110 columns at blanks. `column` is where the text
// starts on the screen (after an option's name); a piece carried over starts
// 6 columns in when the first line was, else 2 further in than its own line.
std::string Wrap(const std::string& text, size_t column = 0) {
  constexpr size_t kWidth = 110;
  std::string out;
  std::istringstream lines(text);
  std::string line;
  for (bool first = true; std::getline(lines, line); first = false) {
    if (!first) out += '\n';
    // A line of blanks only gives npos here; the minimum turns that into the line's length, so the
    // arithmetic on indent stays in range.
    const size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::string carry(first && column > 0 ? 6 : indent + 2, ' ');
    size_t at = first ? column : 0;  // the screen column where `line` starts
    size_t keep = indent;            // blanks at the start that are no place to break
    while (at + line.size() > kWidth) {
      // Searching backwards from kWidth - at finds the last blank that still fits. With help text
      // starting at column 25, the search starts at index 85, so the first piece ends by column
      // 110.
      const size_t cut = line.rfind(' ', kWidth - at);
      // A blank inside the indentation must not count as a break: the carry would be put back in
      // front of the same text and the loop would never end. A word too long for the line is
      // therefore left whole.
      if (cut == std::string::npos || cut <= keep) break;
      out += line.substr(0, cut) + '\n';
      line = carry + line.substr(cut + 1);
      at = 0;
      keep = carry.size();
    }
    out += line;
  }
  return out;
}

// "  0 Parallel, 1 Cross Eyed, ..." for IDs first..last, in lines of up to
// 110 columns broken between names.
std::string NamesOf(int first, int last) {
  std::string s = "  ";
  size_t lineStart = 0;
  for (int id = first; id <= last; ++id) {
    const std::string item = std::to_string(id) + " " + NameOfID(id) + (id < last ? "," : "");
    if (s.size() - lineStart + 1 + item.size() > 110) {
      s += "\n  ";
      // The new line starts at its two blanks of indentation, so they count towards the 110
      // columns.
      lineStart = s.size() - 2;
    } else if (id > first) {
      s += " ";
    }
    s += item;
  }
  return s;
}

std::string RangeNote(FormatRange r) {
  if (r == FormatRange::Layouts) return " (a layout, 0-" + std::to_string(kNumStereoFormats - 1) + ")";
  if (r == FormatRange::LayoutsAndDisplays)
    return " (a layout, 0-" + std::to_string(kNumStereoFormats - 1) + ", or a display type, " +
           std::to_string(kFirstDisplayType) + "-" + std::to_string(kLastDisplayType) + ")";
  return "";
}

bool IsCommonOption(const Command& c, const OptionSpec& common) {
  for (const auto& o : c.options)
    if (std::string(o.name) == common.name) return true;
  return false;
}

void PrintCommandHelp(const Command& c) {
  PrintCommandUsage(c, stdout);
  std::printf("\n%s\n\nOptions:\n", c.summary);
  bool types = false, layouts = false, displays = false;
  std::string displayOptions;
  // Prints one option and notes on the way which lists its value refers to; the lists of layouts,
  // display types and file types below are printed only when some option asked for them.
  auto print = [&](const OptionSpec& o) {
    std::string left = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
    char head[64];
    // Pads the name to a fixed width so the help texts line up: "--from FORMAT" has 13 characters
    // and is filled to 22, which puts its help at column 25. A longer name pushes its help to the
    // right, which is why Wrap gets the real length of head.
    std::snprintf(head, sizeof head, "  %-22s ", left.c_str());
    const std::string help = std::string(o.help) + RangeNote(o.formats);
    std::printf("%s%s\n", head, Wrap(help, std::strlen(head)).c_str());
    if (o.formats != FormatRange::None) layouts = true;
    if (o.formats == FormatRange::LayoutsAndDisplays) {
      displays = true;
      displayOptions += (displayOptions.empty() ? "" : ", ") + std::string(o.name);
    }
    // The placeholder "T" itself is the sign for a file type; an option that names its value
    // differently does not bring up the list of types.
    if (o.value && std::string(o.value) == "T") types = true;
  };
  for (const auto& o : c.options) print(o);
  // A command that lists a common option itself (to say what it does there)
  // shows it once.
  for (const auto& o : kCommonOptions)
    if (!IsCommonOption(c, o)) print(o);
  if (layouts) {
    std::printf("\nLayouts (an ID or a name; case, spaces and / - _ ( ) are ignored):\n%s\n",
                NamesOf(0, kNumStereoFormats - 1).c_str());
  }
  if (displays)
    std::printf("Display types (%s only):\n%s\n", displayOptions.c_str(),
                NamesOf(kFirstDisplayType, kLastDisplayType).c_str());
  if (types) {
    std::string list;
    for (const auto& f : kFileFormats) list += " " + std::string(f.extension);
    std::printf("\nTypes:%s (or 0-7)\n", list.c_str());
  }
  if (!c.details.empty()) std::printf("\n%s\n", Wrap(c.details).c_str());
}

// The commands whose name starts with `word` ("video" of "video convert").
std::vector<const Command*> CommandsUnder(const std::string& word) {
  std::vector<const Command*> found;
  for (const auto& c : Registry()) {
    const std::string name = c.name;
    // The blank after the word is required, so "video" finds "video convert" but would not find a
    // command called "videos". The size test comes first because name[word.size()] has to exist.
    if (name.size() > word.size() && name.compare(0, word.size(), word) == 0 && name[word.size()] == ' ')
      found.push_back(&c);
  }
  return found;
}

void PrintGroupHelp(const std::string& word, const std::vector<const Command*>& commands, FILE* out) {
  std::fprintf(out, "Usage: vistereon-cli %s COMMAND [options] ARGS...\n\nCommands:\n", word.c_str());
  for (const Command* c : commands) std::fprintf(out, "  %-16s %s\n", c->name, c->summary);
  std::fprintf(out, "\nvistereon-cli %s COMMAND --help describes one of them.\n", word.c_str());
}

void PrintToolUsage(FILE* out) {
  std::fprintf(out,
               "Usage: vistereon-cli COMMAND [options] ARGS...\n\n"
               "Makes, converts and edits stereoscopic 3D pictures and videos.\n\nCommands:\n");
  for (const auto& c : Registry()) std::fprintf(out, "  %-16s %s\n", c.name, c.summary);
  std::fprintf(out,
               "\nGlobal options:\n  --help            this help (or COMMAND --help)\n"
               "  --help-all        this help and the help of every command\n"
               "  --version, -V     the version\n"
               "\nA FILE given as - is standard input (an input) or standard output (an output; give --type\n"
               "or --encoder, as there is no extension to go by).\n");
}

const OptionSpec* FindOption(const Command& c, const std::string& name) {
  // The command's own options are searched before the common ones, so a command that lists a
  // common option itself gets its own entry. The pointer returned leads into the command or the
  // static table and is good as long as those are.
  for (const auto& o : c.options)
    if (name == o.name || (o.shortName && name == o.shortName)) return &o;
  for (const auto& o : kCommonOptions)
    if (name == o.name || (o.shortName && name == o.shortName)) return &o;
  return nullptr;
}

// "-q": a dash and one letter (not "-" alone, not a negative number).
bool IsShortOption(const std::string& a) {
  return a.size() == 2 && a[0] == '-' && std::isalpha(static_cast<unsigned char>(a[1]));
}

// Splits the arguments after the command name into options and positionals.
bool ParseArgs(const Command& c, const std::vector<std::string>& args, size_t first, ParsedArgs& out,
               std::string& error) {
  bool optionsEnded = false;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--" && !optionsEnded) {  // the rest are names, even those that start with "--"
      optionsEnded = true;
      continue;
    }
    // A lone "-" (a standard stream) and a negative number such as "-5" do not pass this test and
    // become positionals, as does everything after "--".
    if (!optionsEnded && ((a.size() > 2 && a[0] == '-' && a[1] == '-') || IsShortOption(a))) {
      std::string name = a, value;
      // Only the first '=' splits: "--prefix=a=b" gives the name "--prefix" and the value "a=b".
      size_t eq = a.find('=');
      bool inlineValue = eq != std::string::npos;
      if (inlineValue) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
      }
      const OptionSpec* spec = FindOption(c, name);
      if (spec == nullptr) {
        error = name == kJsonOption.name ? std::string("'") + c.name + "' has no JSON result (no --json)"
                                         : "unknown option '" + name + "'";
        return false;
      }
      name = spec->name;  // "-q" is "--quiet"
      // A list option takes the arguments that follow until one longer than two characters starts
      // with "--", or a short option known to this command comes. "--left a.jpg b.jpg --right
      // c.jpg" thus gives --left two values. Giving the option again adds to its list.
      if (spec->takesList) {
        auto& values = out.options[name];
        if (inlineValue) values.push_back(value);
        while (i + 1 < args.size() && !(args[i + 1].size() > 2 && args[i + 1].compare(0, 2, "--") == 0) &&
               !(IsShortOption(args[i + 1]) && FindOption(c, args[i + 1]) != nullptr))
          values.push_back(args[++i]);
        if (values.empty()) {
          error = "option " + name + " needs at least one " + spec->value;
          return false;
        }
        continue;
      }
      if (spec->value != nullptr && !inlineValue) {
        if (i + 1 >= args.size()) {
          error = "option " + name + " needs a value (" + spec->value + ")";
          return false;
        }
        // The next argument is taken whatever it looks like, so a value may start with a dash.
        // Advancing i keeps the loop from reading it again.
        value = args[++i];
      } else if (spec->value == nullptr && inlineValue) {
        error = "option " + name + " takes no value";
        return false;
      }
      auto& values = out.options[name];
      // For an option with a value the last one given wins: after "--type png --type jpg" only
      // "jpg" is left. A repeatable option keeps them all. A flag is stored with an empty string,
      // so its name is present in the map.
      if (!values.empty() && !spec->repeatable && spec->value != nullptr) values.clear();
      values.push_back(value);
    } else {
      out.positional.push_back(a);
    }
  }
  return true;
}

CancelFlag g_interrupt;
// Runs as a signal handler, so it does no more than make the request; the work ends where code
// that holds a token looks at it.
void OnInterrupt(int) { g_interrupt.Request(); }

// Set when a picture was not saved because the run was interrupted: the
// command then ends with kInterrupted.
bool g_interruptedBeforeSaving = false;

// Messages become the reason of a failure; on success they are printed at
// the end, so nothing is said twice.
class CliHost : public ConsoleHost {
 public:
  void ShowMessage(const std::string& text, MessageKind) override {
    // Each message replaces the one before, so a Failure() without a text reports the last message
    // shown.
    SetReason(text);
    shown.push_back(text);
  }
  std::vector<std::string> shown;
};

// Reduces a format name to what counts in a comparison: "Cross Eyed", "cross-eyed" and
// "CROSS_EYED" all become "crosseyed". ParseFormat passes both the typed text and the known names
// through it.
std::string Normalise(const std::string& s) {
  std::string n;
  for (unsigned char ch : s) {
    if (ch == ' ' || ch == '/' || ch == '-' || ch == '_' || ch == '(' || ch == ')') continue;
    n += static_cast<char>(std::tolower(ch));
  }
  return n;
}

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char ch : s)
    if (!std::isdigit(ch)) return false;
  // At most five digits, so the std::stoi calls that follow cannot overflow and throw. "123456"
  // and "-1" are no numbers here and are looked up as names instead.
  return s.size() < 6;
}

}  // namespace

const OptionSpec* CurrentOption(const std::string& name) { return g_current ? FindOption(*g_current, name) : nullptr; }

Session& CurrentSession() {
  if (!g_session) g_session = NewSession();
  return *g_session;
}

// Constructing a static registrar is all a command needs to do to exist. The order of construction
// is the order of the help and of the name search.
CommandRegistrar::CommandRegistrar(Command command) { Registry().push_back(std::move(command)); }
const std::vector<Command>& Commands() { return Registry(); }

// The last value counts. The fallback stands in only when the option was not given: "--prefix="
// yields an empty string, not the fallback.
std::string ParsedArgs::Get(const std::string& name, const std::string& fallback) const {
  auto it = options.find(name);
  return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

// Without the option the reference goes to one shared empty list, so callers can loop over it
// without asking first. Otherwise it leads into this ParsedArgs and must not outlive it.
const std::vector<std::string>& ParsedArgs::All(const std::string& name) const {
  static const std::vector<std::string> none;
  auto it = options.find(name);
  return it == options.end() ? none : it->second;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", message.c_str());
  if (g_current) PrintCommandUsage(*g_current, stderr);
  else PrintToolUsage(stderr);
  return kUsage;
}

std::string LastReason() {
  // Returns a copy made under the lock, since a message shown on another thread may replace the
  // text at the same time.
  std::lock_guard<std::mutex> lock(g_reasonMutex);
  return g_reason;
}

void SetReason(const std::string& reason) {
  std::lock_guard<std::mutex> lock(g_reasonMutex);
  g_reason = reason;
}

void NoteInterruptedBeforeSaving() { g_interruptedBeforeSaving = true; }

CancelToken InterruptToken() { return g_interrupt.Token(); }

// An ok status carries no reason, so it is passed on as an empty text and the other overload falls
// back to the last reason recorded.
int Failure(const Status& status) { return Failure(status.ok() ? std::string() : status.Explained()); }

bool Quiet() { return g_quiet; }

void Note(const std::string& text) {
  // Notes go to stderr, so that standard output holds only results and can be piped.
  if (!g_quiet) std::fprintf(stderr, "%s\n", text.c_str());
}

int UnknownOutputType(const ParsedArgs& args, const std::vector<std::string>& outputs) {
  // Called once ImageTypeFor has found no type. A "-" output without --type gets its own
  // explanation; a bad --type or an unusable extension gets the general one.
  if (!args.Has("--type"))
    for (const auto& out : outputs)
      if (IsStdio(out))
        return UsageError("an output to standard output (-) has no extension to take its type from: give --type T "
                          "(jpg png bmp jps bms psd mpo raw)");
  return UsageError("unknown output type; use --type (jpg png bmp jps bms psd mpo raw)");
}

// The warning is for a person and disappears under --quiet; the entry in g_damaged still reaches
// the --json result.
void NoteDamagedPicture(const std::string& path, const std::string& what) {
  Note("warning: " + path + " is damaged: " + what);
  g_damaged.emplace_back(path, what);
}

bool StrictInputs() { return g_strict; }

void PrintJson(const JsonObject& result) {
  // Works on a copy, so the command's own object does not gain the extra field. The list looks
  // like [{"file": "a.jpg", "problem": "..."}] and is left out when nothing was damaged.
  JsonObject out = result;
  if (!g_damaged.empty()) {
    std::string list = "[";
    for (size_t i = 0; i < g_damaged.size(); ++i)
      list += (i ? ", " : "") + JsonObject().Add("file", g_damaged[i].first).Add("problem", g_damaged[i].second).Str();
    out.AddRaw("damaged", list + "]");
  }
  std::printf("%s\n", out.Str().c_str());
}

int Failure(const std::string& reason) {
  // The reason is the given text, else the last one recorded; only when both are empty does a
  // general wording take its place.
  std::string r = NameStdio(reason.empty() ? LastReason() : reason);
  if (r.empty()) r = g_interrupt.Requested() ? "interrupted" : "the operation failed";
  std::fprintf(stderr, "error: %s\n", r.c_str());
  // Whatever a command says after Ctrl-C, it was stopped: 130, so a shell
  // loop around it stops too.
  return g_interruptedBeforeSaving || g_interrupt.Requested() ? kInterrupted : kFailed;
}

std::optional<int> ParseFormat(const std::string& text, bool allowDisplayTypes) {
  int last = allowDisplayTypes ? kLastDisplayType : kNumStereoFormats - 1;
  if (IsNumber(text)) {
    int id = std::stoi(text);
    // Digits are taken as an ID and nothing else: one beyond the allowed range gives no value and
    // is not tried as a name.
    if (id >= 0 && id <= last) return id;
    return std::nullopt;
  }
  std::string n = Normalise(text);
  // Text made only of ignored characters, such as "-/-", ends up empty here and is refused before
  // it is compared with any name.
  if (n.empty()) return std::nullopt;
  for (int id = 0; id <= last; ++id)
    if (Normalise(NameOfID(id)) == n) return id;
  return std::nullopt;
}

std::string FormatNamesList(bool withDisplayTypes) {
  std::string s = "Valid formats:";
  int last = withDisplayTypes ? kLastDisplayType : kNumStereoFormats - 1;
  for (int id = 0; id <= last; ++id) s += (id ? ", " : " ") + std::to_string(id) + " " + NameOfID(id);
  return s;
}

std::optional<int> ParseImageType(const std::string& text) {
  if (IsNumber(text)) {
    int id = std::stoi(text);
    if (FindFileFormat(id) != nullptr) return id;
    return std::nullopt;
  }
  int id = FileFormatFromExtension(text == "jpeg" || text == "JPEG" ? "jpg" : text);
  if (id < 0) return std::nullopt;
  return id;
}

std::optional<int> ImageTypeFor(const ParsedArgs& args, const std::string& output) {
  // An explicit --type decides alone. If it is unknown the answer is no value; the extension is
  // not used in its place.
  if (args.Has("--type")) return ParseImageType(args.Get("--type"));
  std::string ext = std::filesystem::path(output).extension().string();
  // extension() includes the dot, so ".png" has to lose its first character, and "" or "." leaves
  // no type to look up.
  if (ext.size() < 2) return std::nullopt;
  return ParseImageType(ext.substr(1));
}

int CheckOutputs(const ParsedArgs& args, const std::vector<std::string>& inputs,
                 const std::vector<std::string>& outputs) {
  namespace fs = std::filesystem;
  // The filesystem calls below report problems through this variable instead of throwing.
  std::error_code ec;
  // Standard input can be read once, and one stream cannot carry two files.
  if (std::count_if(inputs.begin(), inputs.end(), IsStdio) > 1)
    return UsageError("standard input (-) can be read only once: give - for one input at most");
  if (std::count_if(outputs.begin(), outputs.end(), IsStdio) > 1)
    return UsageError("standard output (-) can carry one output only: give - for one output at most");
  for (const auto& out : outputs) {
    if (IsStdio(out)) continue;
    // weakly_canonical also takes a path whose file does not exist yet, as is usual for an output.
    // Two spellings of one place, such as "pics/../a.jpg" and an existing "a.jpg", then compare
    // equal; SameFile is asked when the paths still differ.
    fs::path o = fs::weakly_canonical(out, ec);
    for (const auto& in : inputs) {
      if (IsStdio(in)) continue;
      fs::path i = fs::weakly_canonical(in, ec);
      if (o == i || SameFile(out, in)) return UsageError("the output " + out + " is one of the inputs");
    }
  }
  for (size_t a = 0; a < outputs.size(); ++a)
    for (size_t b = a + 1; b < outputs.size(); ++b)
      if (!IsStdio(outputs[a]) && (fs::weakly_canonical(outputs[a], ec) == fs::weakly_canonical(outputs[b], ec) ||
                                   SameFile(outputs[a], outputs[b])))
        return UsageError("two outputs are the same file: " + outputs[a]);
  // An existing file counts as a failed operation (kFailed), whereas the conflicts above are
  // mistakes in the command line (kUsage). In each case the error has been printed already, so the
  // caller just returns the status.
  if (args.Has("--no-clobber"))
    for (const auto& out : outputs)
      if (!IsStdio(out) && fs::exists(out, ec)) return Failure("output exists (--no-clobber): " + out);
  return kOk;
}

JsonObject& JsonObject::Add(const std::string& key, const std::string& value) { return AddRaw(key, Quote(value)); }
JsonObject& JsonObject::Add(const std::string& key, long long value) { return AddRaw(key, std::to_string(value)); }
std::string JsonObject::Number(double value) {
  char buf[64];
  const CLocaleScope cLocale;  // JSON has a decimal point in every locale
  // Six significant digits: 12.5 stays "12.5" and 0.1234567 becomes "0.123457".
  std::snprintf(buf, sizeof buf, "%.6g", value);
  return buf;
}
JsonObject& JsonObject::Add(const std::string& key, double value) { return AddRaw(key, Number(value)); }
JsonObject& JsonObject::Add(const std::string& key, bool value) { return AddRaw(key, value ? "true" : "false"); }
// The text is stored as it is, so the caller must pass finished JSON. Keys are not compared:
// adding one twice writes it twice. Returning the object allows chained calls.
JsonObject& JsonObject::AddRaw(const std::string& key, const std::string& json) {
  fields_.emplace_back(key, json);
  return *this;
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i], 0 if there is none
// (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
size_t Utf8SequenceAt(const std::string& s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 are left out, since they could only begin overlong forms of plain ASCII characters.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // The first byte can narrow the range of the second. After E0 or F0 a lower one would be an
    // overlong form, after ED a higher one a surrogate, after F4 a higher one a value beyond
    // U+10FFFF. ED A0 80 would be U+D800: A0 is above 9F, so the answer is 0.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off at the end of the string is refused before
  // its missing bytes are read.
  if (i + n > s.size() || at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string JsonObject::Quote(const std::string& s) {
  std::string q = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch >= 0x80) {
      // JSON is UTF-8: a name in another encoding keeps its valid parts, and
      // each byte that is not UTF-8 becomes U+FFFD.
      const size_t n = Utf8SequenceAt(s, i);
      if (n == 0) {
        q += "\ufffd";
      } else {
        q.append(s, i, n);
        // The loop adds one itself. For the two bytes C3 A9 n is 2: both are appended, i moves by
        // one here and by one more in the loop.
        i += n - 1;
      }
      continue;
    }
    switch (ch) {
      case '"': q += "\\\""; break;
      case '\\': q += "\\\\"; break;
      case '\n': q += "\\n"; break;
      case '\t': q += "\\t"; break;
      case '\r': q += "\\r"; break;
      default:
        if (ch < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", ch);
          q += buf;
        } else {
          q += static_cast<char>(ch);
        }
    }
  }
  return q + "\"";
}

std::string JsonObject::Str() const {
  std::string s = "{";
  // Keys are quoted here, while values were turned into JSON when they were added. Fields keep the
  // order of adding, as in {"offset": 3, "width": 640}.
  for (size_t i = 0; i < fields_.size(); ++i) s += (i ? ", " : "") + Quote(fields_[i].first) + ": " + fields_[i].second;
  return s + "}";
}

int Run(const std::vector<std::string>& args) {
  // Both are cleared first, so that an error before a command is found shows the tool's usage and
  // no reason from an earlier run turns up again.
  g_current = nullptr;
  SetReason("");
  if (args.empty()) {
    PrintToolUsage(stderr);
    return kUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintToolUsage(stdout);
    return kOk;
  }
  // The tool's help and every command's, one after the other: what the man
  // page is made from.
  if (args[0] == "--help-all") {
    PrintToolUsage(stdout);
    for (const auto& c : Registry()) {
      std::printf("\n");
      PrintCommandHelp(c);
    }
    return kOk;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    std::printf("vistereon-cli %s\n", VISTEREON_VERSION);
    return kOk;
  }
  // Two-word commands ("video convert") are matched before one-word ones.
  const Command* command = nullptr;
  size_t first = 1;
  for (const auto& c : Registry()) {
    std::string name = c.name;
    if (args.size() >= 2 && name == args[0] + " " + args[1]) {
      command = &c;
      first = 2;
      break;
    }
  }
  if (command == nullptr)
    for (const auto& c : Registry())
      if (args[0] == c.name) command = &c;
  if (command == nullptr) {
    // The first word of two-word commands ("video"): their list.
    const std::vector<const Command*> group = CommandsUnder(args[0]);
    if (!group.empty()) {
      // "video --help" is a request and goes to stdout with status 0; "video" alone or with an
      // unknown second word is a mistake, so the same list goes to stderr with kUsage.
      const bool help = args.size() >= 2 && (args[1] == "--help" || args[1] == "-h");
      if (!help) {
        std::fprintf(stderr, "error: %s\n",
                     (args.size() < 2 ? "'" + args[0] + "' needs a command"
                                      : "unknown command '" + args[0] + " " + args[1] + "'").c_str());
      }
      PrintGroupHelp(args[0], group, help ? stdout : stderr);
      return help ? kOk : kUsage;
    }
    return UsageError("unknown command '" + args[0] + "'");
  }
  // From here on UsageError prints this command's usage line.
  g_current = command;

  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(*command, args, first, parsed, error)) return UsageError(error);
  // Comes before the count of arguments, so help works without any files. Options were parsed
  // already, so an unknown one beside --help is still an error.
  if (parsed.Has("--help")) {
    PrintCommandHelp(*command);
    return kOk;
  }
  int n = static_cast<int>(parsed.positional.size());
  // A negative maxPositional means no upper limit; "batch convert" uses it to take any number of
  // files.
  if (n < command->minPositional || (command->maxPositional >= 0 && n > command->maxPositional))
    return UsageError("wrong number of arguments");

  // The worker threads: --threads, else the environment, else every core.
  if (parsed.Has("--threads")) {
    // The environment is looked at only when --threads is absent, so the option wins even over a
    // bad setting there.
    int threads = 0;
    if (Status s = ParseThreadCount(parsed.Get("--threads"), threads); !s) return UsageError(s.reason());
    LimitThreads(threads);
  } else if (Status s = LimitThreadsFromEnvironment(); !s) {
    return UsageError(s.reason());
  }
  g_verbose = parsed.Has("--verbose");
  g_quiet = parsed.Has("--quiet");
  if (g_verbose && g_quiet) return UsageError("--quiet and --verbose ask for opposite things: give one of them");
  g_strict = parsed.Has("--strict");
  g_damaged.clear();
  // The log is for --verbose only; reasons of failures come from the
  // operations themselves.
  SetLogSink([](const std::string& line) {
    if (g_verbose) std::fputs(line.c_str(), stderr);
  });
  CliHost host;
  host.SetShowProgress(!parsed.Has("--no-progress") && !g_quiet);
  host.SetAnswerYes(false);
  // The host is a local object reached through a global pointer, so every path from here must come
  // to SetHost(nullptr) below; do not return early in between.
  SetHost(&host);
  // Cleared before the handlers are installed: a request from an earlier run is forgotten, while a
  // Ctrl-C that arrives just after installation is not lost.
  g_interrupt.Clear();
  host.SetCancel(g_interrupt.Token());
  auto oldInt = std::signal(SIGINT, OnInterrupt);
  auto oldTerm = std::signal(SIGTERM, OnInterrupt);
  g_session = NewSession();
  g_interruptedBeforeSaving = false;
  int rc = kFailed;
  // Under --quiet the results a command prints go nowhere; the --json
  // result, asked for by name, still comes.
  BeginStdio(g_quiet && !parsed.Has("--json"));
  // What a command cannot get (memory, a thread) ends it with its reason,
  // never with an abort.
  try {
    rc = command->run(parsed);
  } catch (const std::bad_alloc&) {
    rc = Failure("out of memory");
  } catch (const std::system_error& e) {
    rc = Failure(std::string("the system refused: ") + e.code().message());
  } catch (const std::exception& e) {
    // Must stay the last handler: bad_alloc and system_error derive from std::exception and would
    // end here without their own wording.
    rc = Failure(e.what());
  }
  // The pictures are kept only when the whole command succeeded and was not
  // stopped: an interrupted run leaves no output and every older file as it was.
  if (rc == kOk) rc = CommitPictures();
  DiscardPictures();
  // The status can still change here, so the messages below are shown according to this value, not
  // the command's own.
  rc = EndStdio(rc);
  g_session.reset();
  // Puts back the handlers that were in place before the run.
  std::signal(SIGINT, oldInt);
  std::signal(SIGTERM, oldTerm);
  SetHost(nullptr);
  SetLogSink(nullptr);
  if (rc == kOk)
    for (const auto& m : host.shown) Note(m);
  return rc;
}

// Drops the program's name, which means argc has to be at least 1.
int Main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }

}  // namespace vist::cli
