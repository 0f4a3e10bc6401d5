// Linked into every test program and benchmark: before main() runs, the program takes a home folder
// of its own, so that no test reads or writes the user's settings, data or backup folders, whether
// it is run by ctest or by hand.
#include "PrivateHome.h"

namespace {
[[maybe_unused]] const bool privateHome = (UsePrivateTestHome(), true);
}
