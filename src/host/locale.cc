#include "host/locale.h"

#include <langinfo.h>

#include "pc/cp437.h"

namespace host {

bool terminalTakesCp437() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && pc::codesetIsCp437(codeset);
}

}  // namespace host
