#include "host/locale.h"

#include <langinfo.h>

#include <clocale>

#include "pc/cp437.h"

namespace host {

void useEnvironmentCharacterType() {
  std::setlocale(LC_CTYPE, "");
}

bool terminalTakesCp437() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && pc::codesetIsCp437(codeset);
}

}  // namespace host
