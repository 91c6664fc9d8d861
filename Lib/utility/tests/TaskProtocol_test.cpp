// The task-service packets over a stream that hands out scripted pieces: byte-exact heads, the
// record's layout, assembling split replies and refusing hostile ones, and the upload's rounds.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "TaskProtocol.h"
#include "support/TaskTestService.h"

namespace {
using S = CTaskTestService;

// Reads come from the pieces, each read taking at most what is left of the front one; past
// the last piece the peer has closed. Writes are kept.
class CScriptedStream : public CByteStream {
 public:
  explicit CScriptedStream(std::deque<std::string> pieces) : m_Pieces(std::move(pieces)) {}
  bool Write(const void* data, size_t size) override {
    m_Sent.append(static_cast<const char*>(data), size);
    return true;
  }
  size_t Read(void* data, size_t size) override {
    if (m_Pieces.empty()) return 0;
    std::string& front = m_Pieces.front();
    // A read may return less than was asked for, which makes the caller loop. An empty scripted
    // piece would give 0, the same as a close.
    const size_t n = std::min(size, front.size());
    std::memcpy(data, front.data(), n);
    front.erase(0, n);
    if (front.empty()) m_Pieces.pop_front();
    return n;
  }
  std::deque<std::string> m_Pieces;
  std::string m_Sent;
};

// The client's packets, cut apart by their heads.
std::vector<std::pair<uint16_t, size_t>> Packets(const std::string& bytes) {
  std::vector<std::pair<uint16_t, size_t>> out;
  // A head is 17 bytes, with the command at offset 4 and the payload length at offset 6. A packet
  // is listed with its declared length even if its payload was cut short.
  for (size_t at = 0; at + 17 <= bytes.size();) {
    uint16_t command;
    uint32_t length;
    std::memcpy(&command, bytes.data() + at + 4, 2);
    std::memcpy(&length, bytes.data() + at + 6, 4);
    out.emplace_back(command, length);
    at += 17 + length;
  }
  return out;
}
}  // namespace

TEST(TaskProtocol, TheEndPacketIsItsHeadAlone) {
  CScriptedStream stream({});
  ASSERT_TRUE(SendPacket(TCP_CMD_TASK_END, nullptr, 0, &stream));
  // 0xD4 0x00 is 212, low byte first, the end command. The bytes not listed are zero by
  // initialisation, the length among them.
  const unsigned char expected[17] = {0x53, 0x45, 0x4E, 0x54, 0xD4, 0x00};
  EXPECT_EQ(stream.m_Sent, std::string(reinterpret_cast<const char*>(expected), 17));

  ASSERT_TRUE(SendPacket(TCP_CMD_TASK_DATA, "abc", 3, &stream));
  // The stream keeps all writes in one string, so the first packet's 17 bytes are skipped.
  EXPECT_EQ(stream.m_Sent.substr(17), S::Packet(TCP_CMD_TASK_DATA, "abc"));
}

TEST(TaskProtocol, TheRecordHoldsTheTextsCutAndZeroTailed) {
  TASK_UPLOAD task;
  task.strName = L"Ann";
  // Longer than its field of 64 characters, so it is cut to 63 and a zero; the message below goes
  // from 2000 to 1023 the same way.
  task.strEmail = std::wstring(70, L'e');
  task.strMessage = std::wstring(2000, L'm');
  task.jpeg.resize(9000);
  const TASK_INFO info = MakeTaskInfo(task);
  // The record is read as bytes at fixed offsets, with wchar_t taking 4 bytes: email at 1, name at
  // 1 + 256 = 257, message at 513, photo size at 513 + 4096 = 4609, then 2048 zero bytes from 4613
  // to the end at 6661. The texts start at odd offsets, so they are copied out before use as
  // wchar_t.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
  EXPECT_EQ(bytes[0], 1);
  uint32_t size;
  std::memcpy(&size, bytes + 4609, 4);
  EXPECT_EQ(size, 9000u);
  wchar_t name[64], email[64], message[1024];
  std::memcpy(name, bytes + 257, sizeof name);
  std::memcpy(email, bytes + 1, sizeof email);
  std::memcpy(message, bytes + 513, sizeof message);
  EXPECT_EQ(std::wstring(name), L"Ann");
  // The whole tail has to be zero, not just the terminator, because the full record goes out
  // whatever the text's length.
  EXPECT_TRUE(std::all_of(name + 3, name + 64, [](wchar_t c) { return c == 0; }));
  EXPECT_EQ(std::wstring(email), std::wstring(63, L'e'));
  EXPECT_EQ(std::wstring(message), std::wstring(1023, L'm'));
  EXPECT_TRUE(std::all_of(bytes + 4613, bytes + 6661, [](uint8_t b) { return b == 0; }));
}

TEST(TaskProtocol, ReceivePacketAssemblesWholePacketsAndRefusesHostileOnes) {
  const std::string reply = S::Value(TCP_CMD_TASK_DATA, 4096);
  std::deque<std::string> byteByByte;
  for (char c : reply) byteByByte.push_back(std::string(1, c));
  // The received count covers head and payload as sent, not what fitted: 17 + 5000 = 5017 while
  // 4096 bytes are kept. The length 0xFFFFFFF0 is a trap for 32-bit sums, as adding 17 wraps to 1.
  struct Case {
    const char* what;
    std::deque<std::string> pieces;
    size_t received;  // 0: refused
    size_t kept;      // payload bytes in the buffer
  } cases[] = {
      {"whole", {reply}, 25, 8},
      {"one byte a read", byteByByte, 25, 8},
      {"head alone with length 0", {S::Packet(TCP_CMD_TASK_END, "")}, 17, 0},
      {"wrong magic", {S::Head(211, 8, 8, "SEND") + std::string(8, 'x')}, 0, 0},
      {"declared 0xFFFFFFF0", {S::Head(211, 0xFFFFFFF0, 8) + std::string(64, 'x')}, 0, 0},
      {"payload above the buffer", {S::Packet(211, std::string(5000, 'p'))}, 5017, 4096},
      {"closed in the head", {reply.substr(0, 10)}, 0, 0},
      {"closed in the payload", {reply.substr(0, 20)}, 0, 0},
      {"nothing at all", {}, 0, 0},
  };
  for (Case& c : cases) {
    CScriptedStream stream(c.pieces);
    TCP_PACKET head;
    // A guard after the caller's 4096 bytes shows any write past them.
    std::vector<unsigned char> buffer(kPacketBufferBytes + 16, 0xAA);
    EXPECT_EQ(ReceivePacket(&stream, &head, buffer.data(), kPacketBufferBytes), c.received) << c.what;
    EXPECT_TRUE(std::all_of(buffer.begin() + kPacketBufferBytes, buffer.end(), [](unsigned char b) { return b == 0xAA; }))
        << c.what;
    if (c.received) {
      // The head is packed: its fields are compared as copies, never bound by reference.
      EXPECT_EQ(uint32_t{head.nLength}, c.received - 17) << c.what;
      // No payload used here contains 0xAA, so a byte still holding the fill was not written.
      EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + c.kept, [](unsigned char b) { return b != 0xAA; })) << c.what;
    }
  }
}

TEST(TaskProtocol, AReplyCarriesAValueOnlyWhenLongerThanFourBytes) {
  struct Case {
    std::string reply;
    bool value;
  } cases[] = {
      {S::Value(TCP_CMD_TASK_INFO, 77), true},
      {S::Packet(TCP_CMD_TASK_INFO, S::U32(77)), false},
      {S::Head(TCP_CMD_TASK_INFO, 0, 8), false},  // announced but not sent
  };
  for (const Case& c : cases) {
    CScriptedStream stream({c.reply});
    TCP_PACKET head;
    unsigned char payload[kPacketBufferBytes];
    // A bare head counts as a received packet but leaves this uninitialised payload unfilled, so
    // ReplyValue has to go by the length in the head before it reads a value.
    ASSERT_NE(ReceivePacket(&stream, &head, payload), 0u);
    uint32_t v = 0;
    EXPECT_EQ(ReplyValue(head, payload, &v), c.value);
    if (c.value) {
      EXPECT_EQ(v, 77u);
    }
  }
}

TEST(TaskProtocol, TheUploadFollowsTheAcknowledgedOffsetsWithinItsRounds) {
  TASK_UPLOAD task;
  task.jpeg.resize(9000, 0x5A);
  using P = std::vector<std::pair<uint16_t, size_t>>;
  const P record = {{TCP_CMD_TASK_INFO, 6661}};
  // Refused stands for a 210 reply without a usable ticket, Broken for a wrong command, a closed
  // stream or too many rounds. In the first run each acknowledgement sets the next chunk's start,
  // so the last one holds 9000 - 8192 = 808 bytes, and 9000 brings the end packet. With the offset
  // stuck at 0, sending stops after six chunks and without an end packet, though eight
  // acknowledgements are scripted.
  struct Case {
    const char* what;
    std::deque<std::string> replies;
    TaskOutcome outcome;
    P sent;
  } cases[] = {
      {"acknowledged 4096, 8192, 9000",
       {S::Value(210, 5), S::Value(211, 4096), S::Value(211, 8192), S::Value(211, 9000)},
       TaskOutcome::Sent,
       {{210, 6661}, {211, 4096}, {211, 4096}, {211, 808}, {212, 0}}},
      {"ticket 0", {S::Value(210, 0)}, TaskOutcome::Refused, record},
      {"a 4-byte acceptance", {S::Packet(210, S::U32(5))}, TaskOutcome::Refused, record},
      {"211 before 210", {S::Value(211, 0)}, TaskOutcome::Broken, record},
      {"another command", {S::Value(205, 1)}, TaskOutcome::Broken, record},
      {"no reply", {}, TaskOutcome::Broken, record},
      {"always offset 0",
       {S::Value(210, 5), S::Value(211, 0), S::Value(211, 0), S::Value(211, 0), S::Value(211, 0), S::Value(211, 0),
        S::Value(211, 0), S::Value(211, 0), S::Value(211, 0)},
       TaskOutcome::Broken,
       {{210, 6661}, {211, 4096}, {211, 4096}, {211, 4096}, {211, 4096}, {211, 4096}, {211, 4096}}},
  };
  for (Case& c : cases) {
    CScriptedStream stream(c.replies);
    const TASK_RESULT result = RunTaskUpload(&stream, task);
    EXPECT_EQ(result.outcome, c.outcome) << c.what;
    EXPECT_EQ(Packets(stream.m_Sent), c.sent) << c.what;
    if (c.outcome == TaskOutcome::Sent) {
      EXPECT_EQ(result.nTicket, 5u);
    }
  }
  // The chunks are the photo's bytes from the acknowledged offsets.
  CScriptedStream stream({S::Value(210, 5), S::Value(211, 8192), S::Value(211, 9000)});
  // The marked byte tells where the second chunk starts. The first is sent from offset 0; the
  // reply 8192 then skips the middle 4096 bytes, so the next chunk must begin with 0x11. A client
  // that counted its own sent bytes would begin at 4096 with 0x5A.
  task.jpeg[8192] = 0x11;
  ASSERT_EQ(RunTaskUpload(&stream, task).outcome, TaskOutcome::Sent);
  EXPECT_EQ(uint8_t(stream.m_Sent[17 + 6661 + 17]), 0x5A);
  EXPECT_EQ(uint8_t(stream.m_Sent[17 + 6661 + 17 + 4096 + 17]), 0x11);
}

TEST(TaskProtocol, AnUnencodedPhotoEndsAtOnceAfterTheAcceptance) {
  // The acceptance is the only reply scripted. With no photo bytes no data packet goes out, not
  // even an empty one, and the upload must not depend on an acknowledgement.
  CScriptedStream stream({S::Value(210, 9)});
  EXPECT_EQ(RunTaskUpload(&stream, TASK_UPLOAD{}).outcome, TaskOutcome::Sent);
  EXPECT_EQ(Packets(stream.m_Sent), (std::vector<std::pair<uint16_t, size_t>>{{210, 6661}, {212, 0}}));
}
