// Replies of a hostile task service: any run of bytes, read in pieces of every size the input
// picks, is parsed packet by packet and drives an upload without a crash, an overrun of the
// caller's buffer or more rounds than the upload allows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "TaskProtocol.h"

namespace {
class CFuzzStream : public CByteStream {
 public:
  CFuzzStream(const uint8_t* data, size_t size, size_t piece) : m_p(data), m_left(size), m_nPiece(piece) {}
  bool Write(const void*, size_t) override {
    ++m_nWrites;
    return true;
  }
  size_t Read(void* data, size_t size) override {
    const size_t n = std::min({size, m_left, m_nPiece});
    std::memcpy(data, m_p, n);
    m_p += n;
    m_left -= n;
    return n;
  }
  const uint8_t* m_p;
  size_t m_left;
  size_t m_nPiece;
  size_t m_nWrites = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = data[0] % 32 + 1;
  {
    CFuzzStream stream(data + 1, size - 1, piece);
    unsigned char buffer[kPacketBufferBytes + 8];
    std::memset(buffer, 0xA5, sizeof buffer);
    TCP_PACKET head;
    while (const size_t n = ReceivePacket(&stream, &head, buffer, kPacketBufferBytes)) {
      if (n != 17 + size_t(head.nLength) || head.nLength > kMaxPacketPayload) __builtin_trap();
    }
    for (size_t i = kPacketBufferBytes; i < sizeof buffer; ++i) {
      if (buffer[i] != 0xA5) __builtin_trap();
    }
  }
  CFuzzStream stream(data + 1, size - 1, piece);
  TASK_UPLOAD task;
  task.jpeg.assign(9000, 1);
  RunTaskUpload(&stream, task);
  // The record, at most ceil(9000 / 4096) + 3 chunks, and the end.
  if (stream.m_nWrites > 1 + 6 + 1) __builtin_trap();
  return 0;
}
