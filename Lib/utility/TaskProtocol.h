#pragma once
// The packets of the task service, shared by the task upload and the Windows front end's
// version and news checks: a 17-byte head "SENT" with the command and the payload length
// (twice), then the payload. They travel over a small blocking byte stream, which the toolkit
// build makes of the toolkit's socket and the Windows front end of POSIX sockets; every
// operation on it has a time-out, so a silent peer cannot hold a thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CByteStream {
 public:
  virtual ~CByteStream() = default;
  // Writes every byte; false on a failure or a time-out.
  virtual bool Write(const void* data, size_t size) = 0;
  // Reads at least one and at most size bytes; 0 when the peer closed or on a failure or
  // time-out.
  virtual size_t Read(void* data, size_t size) = 0;
};

#pragma pack(push, 1)
struct TCP_PACKET {
  char szMagic[4] = {'S', 'E', 'N', 'T'};
  uint16_t nCommand = 0;
  uint32_t nLength = 0;   // where the packet ends
  uint8_t byZero = 0;
  uint32_t nLength2 = 0;  // whether a reply carries a value
  uint16_t wZero = 0;
};
#pragma pack(pop)
static_assert(sizeof(TCP_PACKET) == 17);
static_assert(offsetof(TCP_PACKET, nCommand) == 4 && offsetof(TCP_PACKET, nLength) == 6 &&
              offsetof(TCP_PACKET, nLength2) == 11);

constexpr uint16_t TCP_CMD_CHECK_VERSION = 201;
constexpr uint16_t TCP_CMD_NEWS = 205;
constexpr uint16_t TCP_CMD_TASK_INFO = 210;
constexpr uint16_t TCP_CMD_TASK_DATA = 211;
constexpr uint16_t TCP_CMD_TASK_END = 212;

// A reply that declares more is refused: no reply of the service comes near it.
constexpr uint32_t kMaxPacketPayload = 64 * 1024;
// The receive buffer of every caller, and the size of an upload's chunks.
constexpr size_t kPacketBufferBytes = 4096;

// The head and the payload in one write of 17 + nLen bytes.
bool SendPacket(unsigned short nCommand, const void* pPayload, int nLen, CByteStream* pStream);
// One whole packet: the head into pHead and at most capacity payload bytes into pPayload, the
// rest of the payload read and dropped. Returns the bytes received, head included; 0 when the
// stream fails or closes before the packet is whole, the magic is wrong or the declared length
// is above kMaxPacketPayload.
size_t ReceivePacket(CByteStream* pStream, TCP_PACKET* pHead, unsigned char* pPayload,
                     size_t capacity = kPacketBufferBytes);
// The u32 a reply carries: present when the payload is longer than 4 bytes.
bool ReplyValue(const TCP_PACKET& head, const unsigned char* pPayload, uint32_t* value);

// The task record, byte-packed, texts in 4-byte wide characters, each NUL-terminated in its
// array with the rest zero.
#pragma pack(push, 1)
struct TASK_INFO {
  uint8_t byVersion = 1;
  wchar_t szEmail[64] = {};
  wchar_t szName[64] = {};
  wchar_t szMessage[1024] = {};
  uint32_t nJpegSize = 0;
  uint8_t byReserved[2048] = {};
};
#pragma pack(pop)
static_assert(sizeof(wchar_t) == 4);
static_assert(sizeof(TASK_INFO) == 6661);
static_assert(offsetof(TASK_INFO, szEmail) == 1 && offsetof(TASK_INFO, szName) == 257 &&
              offsetof(TASK_INFO, szMessage) == 513 && offsetof(TASK_INFO, nJpegSize) == 4609 &&
              offsetof(TASK_INFO, byReserved) == 4613);

// What one upload sends: its own copy, so the dialog that started it may close.
struct TASK_UPLOAD {
  std::wstring strName, strEmail, strMessage;
  std::vector<uint8_t> jpeg;
};

// The record of an upload: texts cut to 63, 63 and 1023 characters.
TASK_INFO MakeTaskInfo(const TASK_UPLOAD& task);

enum class TaskOutcome {
  Sent,       // every byte acknowledged and the end sent
  Refused,    // the service gave no ticket
  Broken,     // the exchange ended early: a failed or closed stream, an unexpected reply, a time-out
};
struct TASK_RESULT {
  TaskOutcome outcome = TaskOutcome::Broken;
  uint32_t nTicket = 0;
};

// One exchange over a connected stream: the record, then chunks of at most 4096 bytes from
// the offset the service acknowledges, then the end. A service that keeps asking for the same
// offset is given up after ceil(size / 4096) + 3 replies.
TASK_RESULT RunTaskUpload(CByteStream* pStream, const TASK_UPLOAD& task);
