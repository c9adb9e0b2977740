// Test support for every test program: the rigs its run was registered with, and names of this run's own for
// the files a test shares with programs of the build machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace testrun {

// The rigs of this run (serial, display, hercules, netns ...): OLVAREN_RIGS, a comma-separated list that the
// test registration sets for a run that has them. A program started by hand names none.
inline bool RunHasRig(const std::string& rig)
{
    const char* rigs = std::getenv("OLVAREN_RIGS");
    if (!rigs)
        return false;
    const std::string list = std::string(",") + rigs + ",";
    return list.find("," + rig + ",") != std::string::npos;
}

// 64 random bits drawn once per run. Process ids do not tell runs apart: every Wine server (one per prefix, one
// prefix per test program and build tree) numbers its processes from the same start.
inline const std::string& RunTag()
{
    static const std::string tag = [] {
        std::random_device random;
        char text[24];
        std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
        return std::string(text);
    }();
    return tag;
}

// A file name in the build machine's temporary folder (a Unix path) that no other run uses: "/tmp/olv-STEM-TAG".
inline std::string HostTempPath(const std::string& stem)
{
    return "/tmp/olv-" + stem + "-" + RunTag();
}

}  // namespace testrun

// In a test or its SetUp: when the rig the test needs is not there, the test is skipped, unless its run was
// registered with that rig; then the missing rig is a failure, so a run meant to have it cannot pass unseen.
#define OLV_NEED_RIG(rig, present, what)                                                                         \
    do {                                                                                                         \
        if (!(present)) {                                                                                        \
            if (::testrun::RunHasRig(rig))                                                                       \
                GTEST_FAIL() << "the run was registered with the rig \"" << (rig) << "\" but lacks " << what;    \
            else                                                                                                 \
                GTEST_SKIP() << "needs the rig \"" << (rig) << "\": " << what;                                  \
        }                                                                                                        \
    } while (0)
