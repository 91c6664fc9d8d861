#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ImageCodec.h"
#include "WideString.h"

namespace {

// A file descriptor closed on every way out.
struct CFd {
  int fd;
  explicit CFd(int f) : fd(f) {}
  ~CFd() {
    if (fd >= 0) close(fd);
  }
};

bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size_t(size));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= done;
  }
  return true;
}

}  // namespace

bool CImageCodec::CopyFile(const wchar_t* source, const wchar_t* destination) {
  if (!source || !destination) return false;
  CFd in(open(WideToUtf8(source).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat from;
  if (in.fd < 0 || fstat(in.fd, &from) != 0) return false;
  const std::string to = WideToUtf8(destination);
  // Opening the source itself for writing would truncate it before a byte is copied.
  struct stat existing;
  if (stat(to.c_str(), &existing) == 0 && existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)
    return false;
  CFd out(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.fd < 0) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(in.fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!WriteAll(out.fd, buffer, got)) return false;
  }
  const int fd = out.fd;
  out.fd = -1;
  return close(fd) == 0;
}
