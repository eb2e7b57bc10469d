#include "serve/logs.h"

#include <cstdio>

#include "serve/replies.h"

namespace serve {
namespace {

// A log that cannot be written must not stop the service: a failed write
// is dropped.
void WriteAll(os::File& file, std::string_view text) { (void)file.Write(text, nullptr); }

void AppendEscaped(std::string_view text, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F && c != '"' && c != '\\') {
      *out += c;
    } else {
      *out += "\\x";
      *out += kHex[u >> 4];
      *out += kHex[u & 0xF];
    }
  }
}

os::File OpenForAppend(const std::string& path, std::string* error) {
  os::Error why;
  os::File file = os::File::OpenPath(path, os::File::Open::kAppend, &why);
  if (!file.is_open()) *error = "cannot open the access log " + path + ": " + why.text;
  return file;
}

}  // namespace

void LogEvent(std::string_view text) {
  std::string line = "zorvane-serve: ";
  line += text;
  line += '\n';
  os::File error_output = os::File::Borrow(os::File::Standard::kError);
  WriteAll(error_output, line);
}

std::string AccessLine(const AccessEntry& entry) {
  std::string line = UtcText(entry.when);
  line += ' ';
  line += entry.remote;
  line += " \"";
  AppendEscaped(entry.method, &line);
  line += ' ';
  AppendEscaped(entry.target.substr(0, 2048), &line);
  char rest[128];
  std::snprintf(rest, sizeof rest, " HTTP/%u.%u\" %u %llu %.6f %llu\n", entry.version / 10,
                entry.version % 10, entry.status, static_cast<unsigned long long>(entry.bytes),
                entry.seconds, static_cast<unsigned long long>(entry.numbers));
  line += rest;
  return line;
}

std::unique_ptr<AccessLog> AccessLog::Open(const std::string& path, std::string* error) {
  os::File file = OpenForAppend(path, error);
  if (!file.is_open()) return nullptr;
  return std::unique_ptr<AccessLog>(new AccessLog(path, std::move(file)));
}

AccessLog::~AccessLog() = default;

bool AccessLog::Reopen(std::string* error) {
  os::File file = OpenForAppend(path_, error);
  if (!file.is_open()) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  file_ = std::move(file);
  return true;
}

void AccessLog::Write(const AccessEntry& entry) {
  const std::string line = AccessLine(entry);
  const std::lock_guard<std::mutex> lock(mutex_);
  WriteAll(file_, line);
}

}  // namespace serve
