/*
 * Frames commands and payloads as packets on a blocking byte stream and runs an upload led by the
 * service's replies. RunTaskUpload sends the record, then lets each reply set the ticket or the
 * offset from which the next chunk is cut. ReadAll turns short reads into whole ones, so a packet
 * is either received entire or reported as 0.
 */
#include "TaskProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {
// Reads exactly size bytes.
bool ReadAll(CByteStream* stream, void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size) {
    const size_t n = stream->Read(p, size);
    // A count above size would wrap the unsigned remainder and let the loop write past the buffer.
    if (n == 0 || n > size) return false;
    p += n;
    size -= n;
  }
  return true;
}

// The record is packed, so its texts sit at odd offsets: written through bytes, never through a
// wchar_t reference.
void PutText(TASK_INFO* info, size_t offset, size_t units, const std::wstring& text) {
  // The last unit stays free, and as TASK_INFO starts zeroed it is the terminator: 64 units take
  // at most 63 characters.
  const size_t n = std::min(text.size(), units - 1);
  std::memcpy(reinterpret_cast<uint8_t*>(info) + offset, text.data(), n * sizeof(wchar_t));
}
}  // namespace

bool SendPacket(unsigned short nCommand, const void* pPayload, int nLen, CByteStream* pStream) {
  if (nLen < 0 || (nLen > 0 && !pPayload)) return false;
  TCP_PACKET head;
  head.nCommand = nCommand;
  head.nLength = head.nLength2 = uint32_t(nLen);
  std::vector<uint8_t> bytes(sizeof head + size_t(nLen));
  std::memcpy(bytes.data(), &head, sizeof head);
  if (nLen) std::memcpy(bytes.data() + sizeof head, pPayload, size_t(nLen));
  return pStream->Write(bytes.data(), bytes.size());
}

size_t ReceivePacket(CByteStream* pStream, TCP_PACKET* pHead, unsigned char* pPayload, size_t capacity) {
  TCP_PACKET head;
  if (!ReadAll(pStream, &head, sizeof head) || std::memcmp(head.szMagic, "SENT", 4) != 0 ||
      head.nLength > kMaxPacketPayload) {
    return 0;
  }
  const size_t length = head.nLength;
  const size_t kept = std::min(length, capacity);
  if (!ReadAll(pStream, pPayload, kept)) return 0;
  uint8_t drop[kPacketBufferBytes];
  // Draining the excess leaves the stream at the next packet's head: with a capacity of 4096, a
  // payload of 5000 drops 904 bytes.
  for (size_t left = length - kept; left;) {
    const size_t n = std::min(left, sizeof drop);
    if (!ReadAll(pStream, drop, n)) return 0;
    left -= n;
  }
  *pHead = head;
  // Dropped bytes count too, so the result can exceed what pPayload received.
  return sizeof head + length;
}

bool ReplyValue(const TCP_PACKET& head, const unsigned char* pPayload, uint32_t* value) {
  // Both lengths: the second says a value is there, the first that its bytes were received.
  if (head.nLength2 <= 4 || head.nLength < 4) return false;
  std::memcpy(value, pPayload, 4);
  return true;
}

TASK_INFO MakeTaskInfo(const TASK_UPLOAD& task) {
  TASK_INFO info;
  PutText(&info, offsetof(TASK_INFO, szEmail), sizeof info.szEmail / sizeof(wchar_t), task.strEmail);
  PutText(&info, offsetof(TASK_INFO, szName), sizeof info.szName / sizeof(wchar_t), task.strName);
  PutText(&info, offsetof(TASK_INFO, szMessage), sizeof info.szMessage / sizeof(wchar_t), task.strMessage);
  info.nJpegSize = uint32_t(task.jpeg.size());
  return info;
}

TASK_RESULT RunTaskUpload(CByteStream* pStream, const TASK_UPLOAD& task) {
  // Starts as Broken, so an early return reports a broken exchange unless another outcome was set
  // first.
  TASK_RESULT result;
  const TASK_INFO info = MakeTaskInfo(task);
  if (!SendPacket(TCP_CMD_TASK_INFO, &info, sizeof info, pStream)) return result;
  const size_t size = task.jpeg.size();
  // The chunks rounded up, plus three spare replies: 10000 bytes give 3 + 3 = 6.
  const size_t rounds = (size + kPacketBufferBytes - 1) / kPacketBufferBytes + 3;
  uint32_t ticket = 0;
  size_t offset = 0;
  unsigned char payload[kPacketBufferBytes];
  for (size_t round = 0; round < rounds; ++round) {
    TCP_PACKET head;
    if (!ReceivePacket(pStream, &head, payload, sizeof payload)) return result;
    uint32_t value;
    if (head.nCommand == TCP_CMD_TASK_INFO) {
      if (ReplyValue(head, payload, &value)) ticket = value;
      offset = 0;
    } else if (head.nCommand == TCP_CMD_TASK_DATA) {
      // Without a value the offset stays, so the same chunk goes out again.
      if (ReplyValue(head, payload, &value)) offset = value;
    } else {
      return result;
    }
    if (ticket == 0) {
      // An acknowledgement before any acceptance is no acceptance either.
      if (head.nCommand == TCP_CMD_TASK_INFO) result.outcome = TaskOutcome::Refused;
      return result;
    }
    result.nTicket = ticket;
    // An empty picture skips the chunks: its first accepted reply leads straight to the end
    // packet.
    if (offset < size) {
      const size_t n = std::min(kPacketBufferBytes, size - offset);
      if (!SendPacket(TCP_CMD_TASK_DATA, task.jpeg.data() + offset, int(n), pStream)) return result;
    } else {
      if (SendPacket(TCP_CMD_TASK_END, nullptr, 0, pStream)) result.outcome = TaskOutcome::Sent;
      return result;
    }
  }
  // Out of rounds: the outcome is still Broken, but the ticket is kept.
  return result;
}
