#include "host/locale.h"

#include <langinfo.h>

#include "pc/cp437.h"

namespace platform {

bool terminalTakesCp437() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && codesetIsCp437(codeset);
}

}  // namespace platform
