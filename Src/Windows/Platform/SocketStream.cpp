/*
 * Moves bytes over a TCP connection on a non-blocking socket, so that the waits for the network
 * happen in poll, under the time-out. Connect resolves the host and tries its addresses in turn
 * until one yields a descriptor, which the new object owns and closes when destroyed. Write and
 * Read wait for readiness first and then call send or recv, going back to the wait on EAGAIN or
 * EINTR.
 */
#include "SocketStream.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace win {

namespace {
// A non-blocking connect, waited for within the time-out.
int ConnectOne(const addrinfo* ai, int timeoutMs) {
  const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    // Writability says just that the attempt has ended, well or badly; SO_ERROR tells which.
    if (errno != EINPROGRESS || poll(&p, 1, timeoutMs) != 1 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
      close(fd);
      return -1;
    }
  }
  return fd;
}
}  // namespace

CSocketStream::~CSocketStream() { close(m_fd); }

std::unique_ptr<CSocketStream> CSocketStream::Connect(const std::string& host, unsigned short port, int timeoutMs) {
  if (host.empty()) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return nullptr;
  int fd = -1;
  for (const addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) fd = ConnectOne(ai, timeoutMs);
  freeaddrinfo(list);
  if (fd < 0) return nullptr;
  return std::unique_ptr<CSocketStream>(new CSocketStream(fd, timeoutMs));
}

bool CSocketStream::Wait(short events) const {
  pollfd p{m_fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, m_nTimeoutMs);
  } while (r < 0 && errno == EINTR);
  // A hang-up or an error counts as ready, so that the send or recv after the wait reports it.
  return r == 1 && (p.revents & (events | POLLHUP | POLLERR));
}

bool CSocketStream::Write(const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size) {
    if (!Wait(POLLOUT)) return false;
    // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which by default ends the
    // process. send may take part of the data, hence the loop.
    const ssize_t n = send(m_fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// 0 stands alike for a time-out, an error and the peer's close; a positive count may be below
// size.
size_t CSocketStream::Read(void* data, size_t size) {
  for (;;) {
    if (!Wait(POLLIN)) return 0;
    const ssize_t n = recv(m_fd, data, size, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return n > 0 ? size_t(n) : 0;
  }
}

}  // namespace win
