// What main() of a test executable does: a QApplication on the offscreen platform (so widget tests
// run without a display), private HOME and XDG folders, then GoogleTest. A test executable that
// must prepare the process before Qt starts (a private system bus) has a main of its own that
// ends in runTests().
#pragma once

namespace km::test {

// True when GoogleTest is only asked to list the tests (nothing else needs to start then).
bool onlyListingTests(int argc, char **argv);
int runTests(int argc, char **argv);

} // namespace km::test
