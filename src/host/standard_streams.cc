#include "host/standard_streams.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/output_stream.h"

namespace host {

void reserveStandardStreams(Syscalls& sys) {
  for (int fd = 0; fd <= 2; ++fd) {
    SysResult open = sys.fcntl(fd, F_GETFD, 0);
    if (open.ok() || open.err != EBADF) continue;
    // open() gives the lowest free number: this one, as the lower ones are open by now.
    SysResult got = sys.open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got.ok() && got.value != fd) sys.close(static_cast<int>(got.value));
  }
}

void reportOnStandardError(Syscalls& sys, std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  OutputStream::standard(sys, 2).write(bytes);
}

bool readStandardInputLine(std::string& line) {
  line.clear();
  int c = 0;
  while ((c = std::getc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
  return c == '\n' || !line.empty();
}

}  // namespace host
