// The main() of each subsystem's test program: runs the test named by the first argument, with the
// remaining arguments passed to QtTest, so "test_reader messagebody -v2" is tst_messagebody -v2.

#include "common/testregistration.h"

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    const auto &tests = quorlin::testing::registeredTests();
    const auto usage = [&] {
        std::fprintf(stderr, "usage: %s TEST [QtTest options]\ntests:", argc > 0 ? argv[0] : "test");
        for (const auto &test : tests)
            std::fprintf(stderr, " %s", test.name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    };
    if (argc < 2)
        return usage();
    for (const auto &test : tests) {
        if (test.name != argv[1])
            continue;
        // The test sees the program's own name, then its options.
        std::vector<char *> arguments{argv[0]};
        arguments.insert(arguments.end(), argv + 2, argv + argc);
        arguments.push_back(nullptr);
        return test.run(argc - 1, arguments.data());
    }
    std::fprintf(stderr, "%s: no test named \"%s\"\n", argv[0], argv[1]);
    return usage();
}
