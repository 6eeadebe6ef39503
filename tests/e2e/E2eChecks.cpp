/*
 * Helpers that wait on a running program's window for a wanted view and check how the program
 * ends.
 */
#include "E2eChecks.h"

namespace glk::test {

Capture captureUntil(E2eHarness& program, const std::string& name,
                     const std::function<bool(const PixelImage&)>& accept, E2eHarness::Duration timeout) {
    PixelImage last;
    const std::optional<PixelImage> found = program.waitForWindowImage(
        name,
        [&](const PixelImage& image) {
            // Copied before the verdict, so a timeout still has the latest rejected image to
            // return.
            last = image;
            return accept(image);
        },
        timeout);
    return {found ? *found : std::move(last), found.has_value()};
}

void closeAndExpectCleanExit(E2eHarness& program, const std::string& expectedErr) {
    program.requestClose();
    const ProgramExit exit = program.waitForExit();
    // A failure here returns from this helper only; the calling test carries on.
    ASSERT_TRUE(exit.exitedInTime) << "the program did not end after WM_DELETE_WINDOW\n" << program.transcript();
    EXPECT_FALSE(exit.signaled);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.err, expectedErr);
}

}  // namespace glk::test
