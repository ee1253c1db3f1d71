// The main of the tests whose launched programs detach: the test process is
// their subreaper, so that detached programs are re-parented to it and each
// test reaps what it started instead of leaving it to PID 1.
#include <sys/prctl.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("prctl(PR_SET_CHILD_SUBREAPER)");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
