#include "host/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/output_stream.h"

namespace platform {

void reserveStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() gives the lowest free number: this one, as the lower ones are open by now.
    int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got >= 0 && got != fd) ::close(got);
  }
}

void reportOnStandardError(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  OutputStream::standard(2).write(bytes);
}

}  // namespace platform
