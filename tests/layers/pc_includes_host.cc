// A file of src/pc that reaches for the host layer: it must not compile with the PC library's
// include rules.
#include "host/syscalls.h"
