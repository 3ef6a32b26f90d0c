#include "host/program_info.h"

#include "release.h"

namespace host {

std::string_view release() {
  return kRelease;
}

std::string versionNotice(std::string_view name) {
  std::string text(name);
  if (name != "doorrpt") text += " (doorrpt)";
  text += ' ';
  text += release();
  text +=
      "\n"
      "Copyright (c) 2026 the doorrpt developers\n"
      "License: MIT (Expat).\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

}  // namespace host
