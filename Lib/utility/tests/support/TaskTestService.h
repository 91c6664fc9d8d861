#pragma once
// A scripted task service for tests: a server thread on 127.0.0.1 with a port it binds for
// itself, that takes one connection, reads the client's packets and answers the n-th with the
// n-th step of its script: raw bytes (sent in pieces, so the client must assemble them), and
// perhaps a close. Past the script it answers nothing. Everything is bounded: it gives up
// after a time limit, and its destructor stops and joins the thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CTaskTestService {
 public:
  struct STEP {
    std::vector<std::string> pieces;  // written one after another with a short pause between
    bool bClose = false;              // the connection closes after them
  };
  struct PACKET {
    uint16_t nCommand = 0;
    std::string head;     // the 17 bytes as received
    std::string payload;
  };

  explicit CTaskTestService(std::vector<STEP> script, std::chrono::seconds limit = std::chrono::seconds(20))
      : m_Script(std::move(script)), m_Deadline(std::chrono::steady_clock::now() + limit) {
    m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_Listen < 0 || bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_Listen, 4) != 0 || getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    m_nPort = ntohs(addr.sin_port);
    m_Thread = std::thread([this] { Serve(); });
  }
  ~CTaskTestService() {
    m_bStop = true;
    if (m_Thread.joinable()) m_Thread.join();
    if (m_Listen >= 0) close(m_Listen);
  }

  // 0 when the service could not be set up.
  uint16_t Port() const { return m_nPort; }
  int Connections() const { return m_nConnections; }
  // True once the connection it took has ended, on either side.
  bool Finished() const { return m_bFinished; }
  std::vector<PACKET> Packets() const {
    const std::lock_guard<std::mutex> lock(m_Lock);
    return m_Packets;
  }

  // The bytes of a packet as the service sends it.
  static std::string Packet(uint16_t command, const std::string& payload) {
    return Head(command, uint32_t(payload.size()), uint32_t(payload.size())) + payload;
  }
  static std::string Head(uint16_t command, uint32_t length, uint32_t length2, const char* magic = "SENT") {
    std::string head(magic, 4);
    head += std::string(reinterpret_cast<const char*>(&command), 2);
    head += U32(length) + std::string(1, '\0') + U32(length2) + std::string(2, '\0');
    return head;
  }
  static std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
  // A reply carrying a value: the u32 and four more bytes, so that it is longer than 4.
  static std::string Value(uint16_t command, uint32_t v) { return Packet(command, U32(v) + std::string(4, '\0')); }

 private:
  bool TimeUp() const { return m_bStop || std::chrono::steady_clock::now() > m_Deadline; }
  // Waits for fd to be ready in 20 ms steps, so that a stop is seen.
  bool WaitReadable(int fd) const {
    while (!TimeUp()) {
      pollfd p{fd, POLLIN, 0};
      const int r = poll(&p, 1, 20);
      if (r > 0) return true;
      if (r < 0) return false;
    }
    return false;
  }
  bool ReadAll(int fd, char* data, size_t size) const {
    while (size) {
      if (!WaitReadable(fd)) return false;
      const ssize_t n = recv(fd, data, size, 0);
      if (n <= 0) return false;
      data += n;
      size -= size_t(n);
    }
    return true;
  }
  void Serve() {
    if (!WaitReadable(m_Listen)) return;
    const int fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ++m_nConnections;
    for (size_t n = 0;; ++n) {
      PACKET packet;
      packet.head.resize(17);
      if (!ReadAll(fd, packet.head.data(), 17)) break;
      uint32_t length;
      std::memcpy(&packet.nCommand, packet.head.data() + 4, 2);
      std::memcpy(&length, packet.head.data() + 6, 4);
      packet.payload.resize(length);
      if (length > (1u << 20) || !ReadAll(fd, packet.payload.data(), length)) break;
      {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Packets.push_back(packet);
      }
      if (n >= m_Script.size()) continue;
      for (const std::string& piece : m_Script[n].pieces) {
        send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (m_Script[n].bClose) break;
    }
    close(fd);
    m_bFinished = true;
  }

  std::vector<STEP> m_Script;
  std::chrono::steady_clock::time_point m_Deadline;
  int m_Listen = -1;
  uint16_t m_nPort = 0;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nConnections{0};
  std::atomic<bool> m_bFinished{false};
  mutable std::mutex m_Lock;  // guards m_Packets
  std::vector<PACKET> m_Packets;
  std::thread m_Thread;
};
