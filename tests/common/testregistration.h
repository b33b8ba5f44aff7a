#pragma once

// Each tests/<subsystem>/tst_<name>.cpp registers its entry point here instead of defining main(),
// so that one program per subsystem holds all of its tests; tests/testmain.cpp runs the one named
// by its first argument, which is how ctest keeps one test per file.

#include <QtTest/qtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorlin::testing {

using TestEntry = int (*)(int argc, char **argv);

struct RegisteredTest {
    std::string name;
    TestEntry run;
};

inline std::vector<RegisteredTest> &registeredTests()
{
    static std::vector<RegisteredTest> tests;
    return tests;
}

// "…/tests/reader/tst_messagebody.cpp" -> "messagebody"
inline std::string testNameOfFile(const char *file)
{
    std::string name(file);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos)
        name.erase(dot);
    if (name.rfind("tst_", 0) == 0)
        name.erase(0, std::strlen("tst_"));
    return name;
}

struct TestRegistration {
    TestRegistration(const char *file, TestEntry run)
    {
        registeredTests().push_back({testNameOfFile(file), run});
    }
};

} // namespace quorlin::testing

// Registers a function with main()'s signature as this file's test.
#define QUORLIN_REGISTER_TEST(function)                                                                      \
    static const ::quorlin::testing::TestRegistration quorlinTestRegistration_##function(__FILE__, function)

// QTEST_MAIN and QTEST_GUILESS_MAIN, registered rather than defining main().
#define QUORLIN_TEST_WRAPPER(TestObject, ...)                                                                \
    static int quorlinRunTest_##TestObject(int argc, char *argv[])                                           \
    {                                                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        __VA_ARGS__                                                                                          \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }                                                                                                        \
    QUORLIN_REGISTER_TEST(quorlinRunTest_##TestObject);

#define QUORLIN_TEST_MAIN(TestObject) QUORLIN_TEST_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define QUORLIN_TEST_GUILESS_MAIN(TestObject)                                                                \
    QUORLIN_TEST_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
