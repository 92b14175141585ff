#include "platform/sim/dos_services.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/sim/cp437_text.h"

namespace sim {
namespace fs = std::filesystem;
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr size_t kLineRoom = 255;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The entry of `directory` whose name matches `component` without regard to
// case; an exact match wins over the others.
std::optional<fs::path> FindEntry(const fs::path& directory, const std::string& component) {
  std::error_code error;
  if (fs::exists(directory / component, error)) return directory / component;
  fs::directory_iterator it(directory, error);
  if (error) return std::nullopt;
  for (const fs::directory_entry& entry : it) {
    if (SameName(entry.path().filename().string(), component)) return entry.path();
  }
  return std::nullopt;
}

}  // namespace

DosServices::DosServices() {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  currentDirectory_ = error ? std::string("/") : here.string();
}

void DosServices::SetParameters(std::vector<std::string> params) { params_ = std::move(params); }

void DosServices::SetCommandTail(const std::string& tail) {
  params_.clear();
  std::string word;
  for (char c : tail) {
    if (static_cast<uint8_t>(c) <= 0x20) {
      if (!word.empty()) params_.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) params_.push_back(word);
}

void DosServices::SetProgramPath(std::string dosPath) { programPath_ = std::move(dosPath); }

void DosServices::SetEnvironment(std::string name, std::string value) {
  environment_[UpperCase(std::move(name))] = std::move(value);
}

void DosServices::SetCurrentDirectory(std::string hostDirectory) {
  currentDirectory_ = std::move(hostDirectory);
}

void DosServices::MapDrive(char letter, std::string hostDirectory) {
  drives_[Upper(letter)] = std::move(hostDirectory);
}

void DosServices::SetPathSeparator(char separator) { pathSeparator_ = separator; }
void DosServices::SetStandardOutputUtf8(bool utf8) { utf8_ = utf8; }

void DosServices::SetOutputSink(std::function<void(const std::string&)> sink) {
  sink_ = std::move(sink);
}

std::optional<std::string> DosServices::HostPath(const std::string& name) const {
  size_t i = 0;
  fs::path at;
  const bool hasDrive = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (hasDrive) {
    // Each drive's current directory is taken to be its root.
    auto drive = drives_.find(Upper(name[0]));
    if (drive == drives_.end()) return std::nullopt;
    at = drive->second;
    i = 2;
  } else if (!name.empty() && IsSeparator(name[0])) {
    at = "/";
  } else {
    at = currentDirectory_;
  }
  while (i < name.size()) {
    size_t end = i;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string component = name.substr(i, end - i);
    i = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      at = at.parent_path();
      continue;
    }
    std::optional<fs::path> entry = FindEntry(at, component);
    if (!entry) return std::nullopt;
    at = *entry;
  }
  return at.string();
}

bool DosServices::IsFile(const std::string& name) const {
  std::optional<std::string> path = HostPath(name);
  std::error_code error;
  return path && fs::exists(*path, error) && !fs::is_directory(*path, error);
}

bool DosServices::HostOpen(const std::string& name, std::string& content) const {
  std::optional<std::string> path = HostPath(name);
  std::error_code error;
  if (!path || !fs::is_regular_file(*path, error)) return false;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool DosServices::OpenTextFile(const std::string& name, int16_t& handle) {
  int16_t free = kFirstHandle;
  while (free < kHandleCount && files_.count(free) != 0) ++free;
  if (free == kHandleCount) return false;  // DOS: too many open files
  OpenFile file;
  const bool found =
      outside_ != nullptr ? outside_->Open(name, file.data) : HostOpen(name, file.data);
  if (!found) return false;
  files_.emplace(free, std::move(file));
  handle = free;
  // A file read from a recording has no host path to name.
  lastOpened_ = outside_ != nullptr ? std::string() : HostPath(name).value_or(name);
  return true;
}

std::string DosServices::ReadTextLine(int16_t handle) {
  std::string line;
  auto it = files_.find(handle);
  if (it == files_.end()) return line;
  OpenFile& file = it->second;
  while (file.position < file.data.size()) {
    const char c = file.data[file.position];
    if (c == kCtrlZ) break;  // stays in place: the file ends there
    ++file.position;
    if (c == '\r') {
      if (file.position < file.data.size() && file.data[file.position] == '\n') ++file.position;
      break;
    }
    // A LF without a CR before it also ends a line, so that files written
    // on Unix read as their author meant.
    if (c == '\n') break;
    if (line.size() < kLineRoom) line.push_back(c);
  }
  return line;
}

bool DosServices::TextFileAtEnd(int16_t handle) const {
  auto it = files_.find(handle);
  if (it == files_.end()) return true;
  const OpenFile& file = it->second;
  return file.position >= file.data.size() || file.data[file.position] == kCtrlZ;
}

void DosServices::CloseTextFile(int16_t handle) { files_.erase(handle); }

std::string DosServices::GetEnvironment(const std::string& name) {
  return outside_ != nullptr ? outside_->Environment(name) : HostEnvironment(name);
}

std::string DosServices::HostEnvironment(const std::string& name) const {
  auto it = environment_.find(UpperCase(name));
  return it == environment_.end() ? std::string() : it->second;
}

std::string DosServices::SearchPath(const std::string& name, const std::string& directories) {
  return outside_ != nullptr ? outside_->Search(name, directories) : HostSearch(name, directories);
}

std::string DosServices::HostSearch(const std::string& name, const std::string& directories) const {
  if (name.empty()) return std::string();
  if (IsFile(name)) return name;
  // A host list (':' between entries) names host directories: join with '/'.
  const char join = pathSeparator_ == ':' ? '/' : '\\';
  size_t i = 0;
  while (i <= directories.size()) {
    size_t end = directories.find(pathSeparator_, i);
    if (end == std::string::npos) end = directories.size();
    std::string candidate = directories.substr(i, end - i);
    i = end + 1;
    if (candidate.empty()) continue;
    const char last = candidate.back();
    if (last != '\\' && last != '/' && last != ':') candidate.push_back(join);
    candidate += name;
    // A path longer than a DOS text cannot be handed to the program whole.
    if (candidate.size() <= kLongestPath && IsFile(candidate)) return candidate;
  }
  return std::string();
}

std::string DosServices::Parameter(size_t number) const {
  // Number 0 is the program itself, as the run-time's parameter string 0.
  if (number == 0) return programPath_;
  return number <= params_.size() ? params_[number - 1] : std::string();
}

void DosServices::WriteLine(const std::string& line) {
  output_ += line;
  output_ += "\r\n";
  if (!sink_) return;
  if (utf8_) {
    sink_(Cp437ToUtf8(line) + "\n");
  } else {
    sink_(line + "\r\n");
  }
}

}  // namespace sim
