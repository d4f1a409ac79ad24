#pragma once
// A case that this machine cannot run is skipped with VEX_SKIP, never with a bare
// QSKIP, and the program's main is VEX_TEST_GUILESS_MAIN or VEX_TEST_APPLESS_MAIN:
// once every other case has passed, the program then ends with kSkipExitCode, which
// vex_add_test(... SKIPS) registers as ctest's SKIP_RETURN_CODE, so that the run
// lists the program as not run instead of counting a case that never ran as passed.
#include <QCoreApplication>
#include <QTest>

namespace SkippedCases {

constexpr int kSkipExitCode = 77;

inline bool& any()
{
    static bool skipped = false;
    return skipped;
}

// qExec returns the number of failed cases, which could equal the skip code.
inline int exitCode(int qExecResult)
{
    if (qExecResult != 0)
        return 1;
    return any() ? kSkipExitCode : 0;
}

} // namespace SkippedCases

#define VEX_SKIP(statement)                                                                                            \
    do {                                                                                                               \
        SkippedCases::any() = true;                                                                                    \
        QSKIP(statement);                                                                                              \
    } while (false)

#define VEX_TEST_GUILESS_MAIN(TestObject)                                                                              \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return SkippedCases::exitCode(QTest::qExec(&tc, argc, argv));                                                  \
    }

#define VEX_TEST_APPLESS_MAIN(TestObject)                                                                              \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return SkippedCases::exitCode(QTest::qExec(&tc, argc, argv));                                                  \
    }
