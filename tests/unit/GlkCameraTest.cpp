/*
 * Checks the camera's two matrices against worked numbers and against a second way of computing
 * them. The projection tests share a fixture that sets one perspective before each test, then read
 * matrix elements or send view-space points through it. The view tests build their own camera,
 * call setViewFromEuler and look at where known points land. Throughout, +z is ahead of the
 * camera.
 */
#include <random>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "scene/GlkCamera.h"

namespace glk {
namespace {

constexpr float FOVY_50_DEGREES = 0.87266463f;

class GlkCameraProjectionTest : public ::testing::Test {
protected:
    void SetUp() override { camera.setPerspective(FOVY_50_DEGREES, 16.0f / 9.0f, 0.1f, 100.0f); }

    // Projects a point on the view axis and divides by w. With this projection w equals viewZ, so
    // viewZ must not be 0.
    float depthAt(float viewZ) const {
        const glm::vec4 clip = camera.projection * glm::vec4{0.0f, 0.0f, viewZ, 1.0f};
        return clip.z / clip.w;
    }

    GlkCamera camera;
};

TEST_F(GlkCameraProjectionTest, ElementsForFiftyDegreesSixteenByNine) {
    const glm::mat4& p = camera.projection;
    // Half the field of view is 25 degrees: 1 / tan(25°) = 2.1445069, and dividing by 16/9 gives
    // 1.2062851 for x. The depth terms are 100 / 99.9 = 1.001001 and -0.1 * 100 / 99.9 =
    // -0.1001001.
    EXPECT_NEAR(p[1][1], 2.1445069f, 1e-6f);
    EXPECT_NEAR(p[0][0], 1.2062851f, 1e-6f);
    EXPECT_NEAR(p[2][2], 1.001001f, 1e-6f);
    EXPECT_NEAR(p[3][2], -0.1001001f, 1e-7f);
    // glm indexes by column, then row, so this element copies view z into clip w.
    EXPECT_EQ(p[2][3], 1.0f);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const bool used = (c == r && c < 3) || (c == 2 && r == 3) || (c == 3 && r == 2);
            if (!used) {
                EXPECT_EQ(p[c][r], 0.0f) << "[" << c << "][" << r << "]";
            }
        }
    }
}

TEST_F(GlkCameraProjectionTest, NearAndFarMapToZeroAndOneDepth) {
    EXPECT_NEAR(depthAt(0.1f), 0.0f, 1e-6f);
    EXPECT_NEAR(depthAt(100.0f), 1.0f, 1e-6f);
    EXPECT_GT(depthAt(10.0f), depthAt(1.0f));
}

TEST_F(GlkCameraProjectionTest, ViewSpaceDownStaysPositiveY) {
    const glm::vec4 clip = camera.projection * glm::vec4{0.0f, 1.0f, 5.0f, 1.0f};
    EXPECT_GT(clip.y / clip.w, 0.0f);  // no flip: Vulkan shows +y towards the bottom
}

TEST(GlkCameraViewTest, StartsAsIdentity) {
    const GlkCamera camera;
    EXPECT_EQ(camera.projection, glm::mat4{1.0f});
    EXPECT_EQ(camera.view, glm::mat4{1.0f});
}

TEST(GlkCameraViewTest, OriginWithoutRotationIsIdentity) {
    GlkCamera camera;
    // Starting from another matrix makes the test fail if the setter leaves the old view or
    // multiplies onto it.
    camera.view = glm::mat4{2.0f};
    camera.setViewFromEuler({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(camera.view, glm::mat4{1.0f});
}

TEST(GlkCameraViewTest, CameraBehindOriginSeesItAhead) {
    GlkCamera camera;
    camera.setViewFromEuler({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(camera.view * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), glm::vec4(0.0f, 0.0f, 5.0f, 1.0f));
}

TEST(GlkCameraViewTest, PositiveYawLooksTowardsPlusX) {
    GlkCamera camera;
    camera.setViewFromEuler({0.0f, 0.0f, 0.0f}, {0.0f, glm::half_pi<float>(), 0.0f});
    const glm::vec4 seen = camera.view * glm::vec4{3.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_NEAR(seen.x, 0.0f, 1e-6f);
    EXPECT_NEAR(seen.y, 0.0f, 1e-6f);
    EXPECT_NEAR(seen.z, 3.0f, 1e-6f);
}

TEST(GlkCameraViewTest, IsInverseOfCameraPlacement) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    std::uniform_real_distribution<float> offset(-20.0f, 20.0f);
    GlkCamera camera;
    for (int n = 0; n < 20; ++n) {
        const glm::vec3 position{offset(rng), offset(rng), offset(rng)};
        const glm::vec3 rotation{angle(rng), angle(rng), angle(rng)};
        camera.setViewFromEuler(position, rotation);

        // glm::rotate multiplies on the right, so a point is turned about z first, then x, then y,
        // and moved last. The view must undo exactly this order.
        glm::mat4 placement = glm::translate(glm::mat4{1.0f}, position);
        placement = glm::rotate(placement, rotation.y, {0, 1, 0});
        placement = glm::rotate(placement, rotation.x, {1, 0, 0});
        placement = glm::rotate(placement, rotation.z, {0, 0, 1});
        const glm::mat4 product = camera.view * placement;
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-5f) << "[" << c << "][" << r << "]";
            }
        }
        EXPECT_EQ(camera.view[0][3], 0.0f);
        EXPECT_EQ(camera.view[3][3], 1.0f);
    }
}

}  // namespace
}  // namespace glk
