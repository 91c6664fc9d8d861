#pragma once
// The Windows front end's sockets: a TCP client over POSIX sockets as the byte stream the task
// service's packets travel over. Connect, every write and every read wait at most the time-out.
#include <memory>
#include <string>

#include "TaskProtocol.h"

namespace win {

class CSocketStream : public CByteStream {
 public:
  ~CSocketStream() override;
  // Null when the host cannot be resolved or no address of it connects within the time-out.
  static std::unique_ptr<CSocketStream> Connect(const std::string& host, unsigned short port, int timeoutMs);

  bool Write(const void* data, size_t size) override;
  size_t Read(void* data, size_t size) override;

 private:
  CSocketStream(int fd, int timeoutMs) : m_fd(fd), m_nTimeoutMs(timeoutMs) {}
  bool Wait(short events) const;

  int m_fd;
  int m_nTimeoutMs;
};

}  // namespace win
