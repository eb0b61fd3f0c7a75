// main() of every test executable without a main of its own (see support/TestRunner.h).
#include "support/TestRunner.h"

int main(int argc, char **argv)
{
    return km::test::runTests(argc, argv);
}
