/*
 * Assembles raw reply bytes in memory: a fixed header, then the payload copied unchanged, with a
 * length word in between for the binary form only.
 */
#include "monitor/status/status_reply.h"

#include <iterator>

namespace vrx {
namespace {

// Spelled as single characters so that sizeof counts no terminating null.
constexpr uint8_t kAsciiHeader[] = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '\r', '\n'};
constexpr uint8_t kBinaryHeader[] = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '2', '\r', '\n'};

}  // namespace

std::vector<uint8_t> MakeAsciiReply(std::string_view body) {
  std::vector<uint8_t> reply;
  reply.reserve(sizeof kAsciiHeader + body.size());
  reply.insert(reply.end(), std::begin(kAsciiHeader), std::end(kAsciiHeader));
  reply.insert(reply.end(), body.begin(), body.end());
  return reply;
}

std::vector<uint8_t> MakeBinaryReply(const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> reply;
  reply.reserve(sizeof kBinaryHeader + 2 + blocks.size());
  reply.insert(reply.end(), std::begin(kBinaryHeader), std::end(kBinaryHeader));
  // Low byte first: 9 bytes of blocks give 09 00. The word holds 16 bits, so it is exact only up
  // to 65535 bytes.
  reply.push_back(static_cast<uint8_t>(blocks.size() & 0xFF));
  reply.push_back(static_cast<uint8_t>((blocks.size() >> 8) & 0xFF));
  reply.insert(reply.end(), blocks.begin(), blocks.end());
  return reply;
}

}  // namespace vrx
