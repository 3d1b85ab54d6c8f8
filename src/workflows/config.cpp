/*
 * Turns the configuration into bytes and back, and moves those bytes to and from the disk.
 * EncodeConfig and DecodeConfig work in memory and must walk the fields in the same order, because
 * the layout carries no tags to find a field by. WriteConfigFile and ReadConfigFile add the file
 * access around them. Decoding stops at the first unsound field and keeps what came before. Two
 * further functions turn typed text into a display size.
 */
#include "workflows/config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/safe_file.h"

namespace vist {

namespace {

// The longest file worth reading: the whole layout is about 1.6 KB, and a
// folder length beyond its field is skipped, not stored.
constexpr size_t kReadLimit = 64 * 1024;

// Closes the file on each way out of ReadConfigFile, the error returns included.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void PutI32(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  // Lowest byte first whatever the machine's own order: 1000 (0x3E8) is written as E8 03 00 00.
  // Shifting the unsigned copy keeps negative values well defined.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Reads the bytes of a file in order, never past their end.
class Cursor {
 public:
  // Only a reference is kept, so the vector must outlive the cursor.
  explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t Left() const { return bytes_.size() - at_; }
  bool I32(int32_t& value) {
    if (Left() < 4) return false;
    uint32_t v = 0;
    // Each byte is widened to unsigned before the shift; as an int, a byte of 128 or more shifted
    // by 24 would run into the sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
    value = static_cast<int32_t>(v);
    at_ += 4;
    return true;
  }
  // Does not check n itself: callers compare it with Left() first.
  const uint8_t* Take(size_t n) {
    const uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

// One folder field: its length, then that many bytes. Answers false where
// the file stops being sound (no length, a negative one, or one beyond the
// end of the file); a length beyond the field is skipped whole, so the
// fields after it keep their place, and the folder keeps its old value.
bool ReadFolder(Cursor& in, const char* what, int field, std::string& folder, bool& delivered,
                std::vector<std::string>& problems) {
  int32_t n = 0;
  if (!in.I32(n)) {
    problems.push_back(std::string("the file ends before the length of the ") + what);
    return false;
  }
  if (n < 0 || static_cast<size_t>(n) > in.Left()) {
    problems.push_back(std::string("the length of the ") + what + " (" + std::to_string(n) +
                       ") does not fit in the file");
    return false;
  }
  // Taken before the checks below, so the cursor stands at the next field even when this folder is
  // left out.
  const uint8_t* bytes = in.Take(static_cast<size_t>(n));
  // A length of 0 delivers nothing and the old folder stays. An empty folder as PutFolder writes
  // it has length 1, just the zero, and does replace the old one.
  if (n == 0) return true;
  if (n > field) {
    problems.push_back(std::string("the ") + what + " of " + std::to_string(n) + " bytes is longer than its " +
                       std::to_string(field) + "-byte field and was left out");
    return true;
  }
  // The text ends at its first zero, or with the field when a zero is missing.
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(n));
  const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : static_cast<size_t>(n);
  folder.assign(reinterpret_cast<const char*>(bytes), length);
  delivered = true;
  return true;
}

void PutFolder(std::vector<uint8_t>& out, const std::string& folder, const char* what, int field,
               std::vector<std::string>* problems) {
  // Only the text up to a zero byte can be read back as the folder.
  std::string text = folder.substr(0, folder.find('\0'));
  // The terminating zero counts, so a 512-byte field holds at most 511 bytes of text.
  if (text.size() + 1 > static_cast<size_t>(field)) {
    if (problems)
      problems->push_back(std::string("the ") + what + " is longer than its " + std::to_string(field) +
                          "-byte field and was saved empty: " + text);
    text.clear();
  }
  // The length includes the zero: "abc" is written as 4, then the three letters and the zero.
  PutI32(out, static_cast<int32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

// With no documents folder the name is relative to the working directory. That case is tested
// first because back() needs a string that is not empty.
std::string ConfigFilePath(const std::string& documentsFolder) {
  if (documentsFolder.empty()) return "config.dat";
  return documentsFolder.back() == '/' ? documentsFolder + "config.dat" : documentsFolder + "/config.dat";
}

std::vector<uint8_t> EncodeConfig(const ConfigData& config, std::vector<std::string>* problems) {
  std::vector<uint8_t> out;
  PutI32(out, config.windowWidth);
  PutI32(out, config.windowHeight);
  for (int32_t s : config.settings) PutI32(out, s);
  PutFolder(out, config.inputFolder, "input folder", kInputFolderField, problems);
  PutFolder(out, config.outputFolder, "output folder", kOutputFolderField, problems);
  // Any value other than 0 is written as 1, since DecodeConfig stops at a flag above 1.
  for (uint8_t f : config.formats) out.push_back(f ? 1 : 0);
  return out;
}

ConfigFields DecodeConfig(const std::vector<uint8_t>& bytes, ConfigData& config) {
  ConfigFields got;
  Cursor in(bytes);
  // Ends the decoding with a reason; complete stays false, and the counts tell how far it came.
  auto ends = [&](const std::string& before) {
    got.problems.push_back("the file ends before the " + before);
    return got;
  };
  int32_t width = 0, height = 0;
  // Read into locals first, so a file that ends after the width changes neither value.
  if (!in.I32(width) || !in.I32(height)) return ends("window size");
  config.windowWidth = width;
  config.windowHeight = height;
  got.size = true;
  for (int i = 0; i < kConfigSettings; ++i) {
    int32_t v = 0;
    if (!in.I32(v)) return ends("setting " + std::to_string(i));
    config.settings[i] = v;
    // Counted one by one: a file of 20 bytes gives the window size and three settings, and the
    // problem then names setting 3.
    got.settings = i + 1;
  }
  if (!ReadFolder(in, "input folder", kInputFolderField, config.inputFolder, got.inputFolder, got.problems))
    return got;
  if (!ReadFolder(in, "output folder", kOutputFolderField, config.outputFolder, got.outputFolder, got.problems))
    return got;
  for (int id = 0; id < kNumStereoFormats; ++id) {
    if (in.Left() == 0) return ends("flag of layout " + std::to_string(id));
    const uint8_t flag = *in.Take(1);
    // A flag that is neither 0 nor 1 suggests the fields are out of step, so the flags after it
    // are not used either.
    if (flag > 1) {
      got.problems.push_back("the flag of layout " + std::to_string(id) + " reads " + std::to_string(flag) +
                             " instead of 0 or 1");
      return got;
    }
    config.formats[id] = flag;
    got.formats = id + 1;
  }
  got.complete = true;
  if (in.Left() > 0) got.problems.push_back(std::to_string(in.Left()) + " bytes after the last field were ignored");
  return got;
}

Status ReadConfigFile(const std::string& path, ConfigData& config, ConfigFields& fields, bool* missing) {
  if (missing) *missing = false;
  // Cleared up front, so after a failed open or read the caller sees no field as delivered; config
  // is untouched in those cases.
  fields = ConfigFields{};
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    if (missing) *missing = errno == ENOENT;
    return Status::Error("cannot open " + path + ": " + std::strerror(errno));
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t n = 0;
  while (bytes.size() < kReadLimit && (n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  // fread answers 0 both at the end of the file and on an error; only ferror tells them apart.
  // Without this a half-read file would be decoded as a short one.
  if (std::ferror(f.get())) return Status::Error("cannot read " + path + ": " + std::strerror(errno));
  fields = DecodeConfig(bytes, config);
  // Ok means that the file was read, not that it was sound; the caller finds that in fields.
  return Status::Ok();
}

Status WriteConfigFile(const std::string& path, const ConfigData& config, std::vector<std::string>* problems) {
  // Folders that were left out are reported in problems but do not make the write fail.
  const std::vector<uint8_t> bytes = EncodeConfig(config, problems);
  const Status written = ReplaceFileWithBytes(path, bytes.data(), bytes.size());
  if (!written) return Status::Error("cannot write " + path + ": " + written.reason());
  return Status::Ok();
}

// 4000000000 gives 2147483647 instead of wrapping to a negative number.
int32_t DecimalValue(const std::string& text) {
  long long v = 0;
  if (!ParseWholeNumber(text, v)) return 0;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

Resolution ChooseResolution(bool useTyped, const std::string& width, const std::string& height, int screenWidth,
                            int screenHeight) {
  if (useTyped) {
    // Both must be usable: "1920" with an empty height takes the whole screen size, never a mix of
    // the two.
    const int32_t w = DecimalValue(width), h = DecimalValue(height);
    if (w > 0 && h > 0) return Resolution{w, h, true};
    Log("The typed resolution %sx%s is no size; the screen's is used.\n", width.c_str(), height.c_str());
  }
  return Resolution{screenWidth, screenHeight, false};
}

}  // namespace vist
