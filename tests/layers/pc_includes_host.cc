// A file of src/pc that reaches for the host layer: with the PC library's include rules its own
// floor's header is found, and then the host layer's is not.
#include "pc/cp437.h"

#include "host/syscalls.h"
