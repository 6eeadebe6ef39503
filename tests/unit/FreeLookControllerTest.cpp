/*
 * Feeds made-up key states and frame times to FreeLookController and checks the transform it
 * leaves on a camera object, so no window or real keyboard is involved. Most tests go through
 * hold(), which spreads a length of time over frames and changes the fixture's camera in place.
 * GoogleTest builds a new fixture for each test, but loops within a test share one camera and have
 * to reset it. Expected values follow from a move speed of 3 and a turn speed of 1.5 per second.
 */
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include "app/FreeLookController.h"
#include "scene/GlkGameObject.h"

namespace glk {
namespace {

constexpr float TWO_PI = 6.2831855f;
using Keys = FreeLookController::KeyState;

class FreeLookControllerTest : public ::testing::Test {
protected:
    // Splits the time evenly, so the total held is the same for any frame count; frames must be at
    // least 1.
    void hold(const Keys& keys, float seconds, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            controller.apply(keys, seconds / float(frames), camera);
        }
    }

    static void expectVec(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-5f) {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }

    FreeLookController controller;
    GlkGameObject camera{0};
};

TEST_F(FreeLookControllerTest, UsesTheDocumentedKeysAndSpeeds) {
    EXPECT_EQ(controller.forwardKey, GLFW_KEY_W);
    EXPECT_EQ(controller.backwardKey, GLFW_KEY_S);
    EXPECT_EQ(controller.leftKey, GLFW_KEY_A);
    EXPECT_EQ(controller.rightKey, GLFW_KEY_D);
    EXPECT_EQ(controller.upKey, GLFW_KEY_E);
    EXPECT_EQ(controller.downKey, GLFW_KEY_Q);
    EXPECT_EQ(controller.turnLeftKey, GLFW_KEY_LEFT);
    EXPECT_EQ(controller.turnRightKey, GLFW_KEY_RIGHT);
    EXPECT_EQ(controller.pitchUpKey, GLFW_KEY_UP);
    EXPECT_EQ(controller.pitchDownKey, GLFW_KEY_DOWN);
    EXPECT_EQ(controller.moveSpeed, 3.0f);
    EXPECT_EQ(controller.turnSpeed, 1.5f);
}

TEST_F(FreeLookControllerTest, EachMoveKeyGoesItsWayAtMoveSpeed) {
    struct Case {
        const char* name;
        // A pointer to member lets the table name which flag of KeyState to set.
        bool Keys::*key;
        glm::vec3 direction;  // at yaw 0
    };
    const Case cases[] = {
        {"W", &Keys::forward, {0, 0, 1}}, {"S", &Keys::backward, {0, 0, -1}},
        {"D", &Keys::right, {1, 0, 0}},   {"A", &Keys::left, {-1, 0, 0}},
        {"E", &Keys::up, {0, -1, 0}},     {"Q", &Keys::down, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The camera carries over from the previous case, so each one starts again from the same
        // place.
        camera.transform.translation = {1.0f, 2.0f, 3.0f};
        Keys keys;
        keys.*c.key = true;
        hold(keys, 0.5f);
        // Half a second at speed 3 covers 1.5. E goes along -y because up is -y here.
        expectVec(camera.transform.translation, glm::vec3(1, 2, 3) + 1.5f * c.direction);
        EXPECT_EQ(camera.transform.rotation, glm::vec3(0.0f));
    }
}

TEST_F(FreeLookControllerTest, OppositeKeysCancel) {
    const Keys pairs[] = {
        {.forward = true, .backward = true},
        {.left = true, .right = true},
        {.up = true, .down = true},
        {.turnLeft = true, .turnRight = true},
        {.pitchUp = true, .pitchDown = true},
    };
    // The results must match exactly. The sum of the directions is zero, and normalizing a zero
    // vector would give NaN. The starting pitch and yaw are within their limits, so neither
    // clamping nor wrapping alters them.
    for (const Keys& keys : pairs) {
        camera.transform.translation = {1.0f, 2.0f, 3.0f};
        camera.transform.rotation = {0.2f, 0.3f, 0.0f};
        hold(keys, 1.0f);
        EXPECT_EQ(camera.transform.translation, glm::vec3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(camera.transform.rotation, glm::vec3(0.2f, 0.3f, 0.0f));
    }
}

TEST_F(FreeLookControllerTest, DiagonalMoveIsAsFastAsStraight) {
    hold({.forward = true, .right = true}, 1.0f);
    // About 2.12 on each axis; adding two full-speed moves would give 3 on each and a length of
    // 4.24.
    const float leg = 3.0f / std::sqrt(2.0f);
    expectVec(camera.transform.translation, {leg, 0.0f, leg});
    EXPECT_NEAR(glm::length(camera.transform.translation), 3.0f, 1e-5f);
}

TEST_F(FreeLookControllerTest, ForwardFollowsYawButIgnoresPitch) {
    // If pitch counted, looking 1.2 up or down would cut the level part of the move to about 1.09.
    camera.transform.rotation = {1.2f, glm::half_pi<float>(), 0.0f};
    hold({.forward = true}, 1.0f);
    expectVec(camera.transform.translation, {3.0f, 0.0f, 0.0f});
}

TEST_F(FreeLookControllerTest, PitchStopsAtExactlyOneAndAHalf) {
    // Five seconds would turn 7.5 radians without the limit, and the ten seconds back would turn
    // 15. Exact equality holds because the clamp stores the limit itself.
    hold({.pitchUp = true}, 5.0f, 100);
    EXPECT_EQ(camera.transform.rotation.x, 1.5f);
    hold({.pitchDown = true}, 10.0f, 100);
    EXPECT_EQ(camera.transform.rotation.x, -1.5f);
}

TEST_F(FreeLookControllerTest, TurnRateIsTurnSpeed) {
    hold({.turnRight = true}, 0.5f);
    EXPECT_NEAR(camera.transform.rotation.y, 0.75f, 1e-6f);
    EXPECT_EQ(camera.transform.rotation.x, 0.0f);
    EXPECT_EQ(camera.transform.rotation.z, 0.0f);
}

TEST_F(FreeLookControllerTest, DiagonalArrowsShareTheTurnRate) {
    hold({.turnRight = true, .pitchUp = true}, 0.5f);
    // The 0.75 radians of half a second are shared, about 0.53 for each axis.
    const float each = 0.75f / std::sqrt(2.0f);
    EXPECT_NEAR(camera.transform.rotation.x, each, 1e-6f);
    EXPECT_NEAR(camera.transform.rotation.y, each, 1e-6f);
}

TEST_F(FreeLookControllerTest, YawPastTwoPiWrapsToSmallNonNegative) {
    // A tenth of a second adds 0.15, giving 6.35, which wraps to about 0.067.
    camera.transform.rotation.y = 6.2f;
    hold({.turnRight = true}, 0.1f);
    EXPECT_GE(camera.transform.rotation.y, 0.0f);
    EXPECT_NEAR(camera.transform.rotation.y, 6.35f - TWO_PI, 1e-5f);
}

TEST_F(FreeLookControllerTest, YawBelowZeroWrapsToJustBelowTwoPi) {
    // Turning left takes off 0.15, giving -0.1, which wraps to about 6.18.
    camera.transform.rotation.y = 0.05f;
    hold({.turnLeft = true}, 0.1f);
    EXPECT_LT(camera.transform.rotation.y, TWO_PI);
    EXPECT_NEAR(camera.transform.rotation.y, TWO_PI - 0.1f, 1e-5f);
}

TEST_F(FreeLookControllerTest, ClampAndWrapApplyWithoutInput) {
    // Pitch and yaw start out of range and roll is set, to show that the first two are corrected
    // with no key held while roll is left alone.
    camera.transform.rotation = {3.0f, -1.0f, 0.4f};
    hold({}, 0.016f);
    EXPECT_EQ(camera.transform.rotation.x, 1.5f);
    EXPECT_NEAR(camera.transform.rotation.y, TWO_PI - 1.0f, 1e-6f);
    EXPECT_EQ(camera.transform.rotation.z, 0.4f);
    EXPECT_EQ(camera.transform.translation, glm::vec3(0.0f));
}

TEST_F(FreeLookControllerTest, MovesAlongTheWrappedYaw) {
    // Yaw 2pi + pi/2 is first wrapped to pi/2, so W heads along +x.
    camera.transform.rotation.y = TWO_PI + glm::half_pi<float>();
    hold({.forward = true}, 1.0f);
    // The tolerance is wider because taking a float two pi off the yaw loses some precision, which
    // the move of 3 then enlarges.
    expectVec(camera.transform.translation, {3.0f, 0.0f, 0.0f}, 1e-4f);
}

}  // namespace
}  // namespace glk
