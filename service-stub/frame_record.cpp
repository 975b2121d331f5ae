#include "service-stub/frame_record.h"

#include "platform/file.h"

namespace tsy::stub {

namespace {

std::string Quoted(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

const char* KindName(ipc::FrameKind kind) {
  switch (kind) {
    case ipc::FrameKind::kRequest: return "request";
    case ipc::FrameKind::kReply: return "reply";
    case ipc::FrameKind::kBroadcast: return "broadcast";
    case ipc::FrameKind::kComplete: return "complete";
  }
  return "unknown";
}

}  // namespace

FrameRecord::~FrameRecord() {
  if (file_) std::fclose(file_);
}

bool FrameRecord::Open(const std::string& path) {
  platform::MutexLock lock(mu_);
  file_ = platform::OpenSharedFile(path, true);
  return file_ != nullptr;
}

std::string FrameRecord::Line(const Received& frame) {
  std::string line = std::string("{\"kind\":\"") + KindName(frame.kind) + "\"";
  if (frame.kind != ipc::FrameKind::kComplete) line += ",\"type\":" + std::to_string(frame.type);
  line += ",\"id\":" + std::to_string(frame.id);
  if (frame.kind != ipc::FrameKind::kComplete) line += ",\"text\":" + Quoted(frame.text);
  return line + "}\n";
}

void FrameRecord::Write(const Received& frame) {
  platform::MutexLock lock(mu_);
  if (!file_) return;
  std::string line = Line(frame);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace tsy::stub
