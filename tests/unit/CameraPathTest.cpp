/*
 * Checks how a camera path places a game object at a given time by interpolating between
 * keyframes. The fixture's tests work on the standard path, and its helper `at` applies that path
 * to a new object for each time, so no result depends on an earlier one. The other tests build
 * their own paths to cover no keyframes, a single one, and keyframes added out of order.
 */
#include <gtest/gtest.h>

#include "app/CameraPath.h"
#include "scene/GlkGameObject.h"

namespace glk {
namespace {

class CameraPathTest : public ::testing::Test {
protected:
    GlkGameObject at(float t) {
        GlkGameObject object{0};
        path.applyAt(t, object);
        return object;
    }

    static void expectVec(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-5f) {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }

    CameraPath path = CameraPath::standardPath();
};

TEST_F(CameraPathTest, StandardPathLoopsInTenSeconds) {
    EXPECT_EQ(path.duration(), 10.0f);
    ASSERT_EQ(path.keyframes().size(), 5u);
    EXPECT_EQ(path.keyframes().front().position, path.keyframes().back().position);
    EXPECT_EQ(path.keyframes().front().rotation, path.keyframes().back().rotation);
}

TEST_F(CameraPathTest, PlacementAtSampleTimes) {
    struct Case {
        float t;
        glm::vec3 translation;
        glm::vec3 rotation;
    };
    // Neighbouring keyframes are 2.5 seconds apart at the start, so 1.25 is halfway: z = (-6 + 6)
    // / 2 = 0 and yaw = (0.78 + 1.57) / 2 = 1.175.
    const Case cases[] = {
        {-3.0f, {-6, -1, -6}, {0, 0.78f, 0}},   // before the start: first keyframe
        {0.0f, {-6, -1, -6}, {0, 0.78f, 0}},
        {1.25f, {-6, -1, 0}, {0, 1.175f, 0}},  // halfway through the first segment
        {2.5f, {-6, -1, 6}, {0, 1.57f, 0}},
        {6.25f, {6, -2, 0}, {0, 4.705f, 0}},
        {10.0f, {-6, -1, -6}, {0, 0.78f, 0}},
        {25.0f, {-6, -1, -6}, {0, 0.78f, 0}},  // after the end: last keyframe
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const GlkGameObject object = at(c.t);
        expectVec(object.transform.translation, c.translation);
        expectVec(object.transform.rotation, c.rotation);
    }
}

// Yaw falls from 5.49 to 0.78, passing 3.135 at t = 8.75. The shorter way round would climb past 2
// pi to about 7.06 instead, which the comparison with the previous yaw would catch.
TEST_F(CameraPathTest, LastSegmentTurnsBackLinearlyWithoutWrapping) {
    float previousYaw = 5.49f;
    for (float t = 7.75f; t < 10.0f; t += 0.25f) {
        const float f = (t - 7.5f) / 2.5f;
        const float yaw = at(t).transform.rotation.y;
        EXPECT_NEAR(yaw, 5.49f + f * (0.78f - 5.49f), 1e-5f) << "t = " << t;
        EXPECT_LT(yaw, previousYaw);
        previousYaw = yaw;
    }
}

// The time lies inside the path, so a placement is really written; everything but translation and
// rotation must stay as the caller set it.
TEST_F(CameraPathTest, LeavesScaleAndOtherFieldsAlone) {
    GlkGameObject object{42};
    object.transform.scale = {2.0f, 3.0f, 4.0f};
    object.color = {0.5f, 0.5f, 0.5f};
    path.applyAt(3.0f, object);
    EXPECT_EQ(object.transform.scale, glm::vec3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(object.color, glm::vec3(0.5f));
    EXPECT_EQ(object.id, 42u);
}

TEST(CameraPathEmptyTest, ChangesNothingAndLastsZero) {
    const CameraPath empty;
    EXPECT_EQ(empty.duration(), 0.0f);
    GlkGameObject object{0};
    object.transform.translation = {1.0f, 2.0f, 3.0f};
    object.transform.rotation = {0.1f, 0.2f, 0.3f};
    empty.applyAt(1.0f, object);
    EXPECT_EQ(object.transform.translation, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(object.transform.rotation, glm::vec3(0.1f, 0.2f, 0.3f));
}

// The duration is the latest time, 4, not that of the keyframe added last, 2. At t = 3 the
// neighbours are the keyframes at 2 and 4, which gives x = 3.
TEST(CameraPathOrderTest, KeyframesAddedOutOfOrderAreSorted) {
    CameraPath path;
    path.addKeyframe(4.0f, {4, 0, 0}, {0, 0, 0});
    path.addKeyframe(0.0f, {0, 0, 0}, {0, 0, 0});
    path.addKeyframe(2.0f, {2, 0, 0}, {0, 0, 0});
    EXPECT_EQ(path.duration(), 4.0f);
    GlkGameObject object{0};
    path.applyAt(3.0f, object);
    EXPECT_FLOAT_EQ(object.transform.translation.x, 3.0f);
    path.applyAt(1.0f, object);
    EXPECT_FLOAT_EQ(object.transform.translation.x, 1.0f);
}

// With no second keyframe there is no segment to interpolate over, so times before, at and after
// it give its exact position.
TEST(CameraPathOrderTest, SingleKeyframeHoldsForAllTimes) {
    CameraPath path;
    path.addKeyframe(1.0f, {1, 2, 3}, {0.1f, 0.2f, 0.3f});
    for (float t : {-1.0f, 1.0f, 5.0f}) {
        GlkGameObject object{0};
        path.applyAt(t, object);
        EXPECT_EQ(object.transform.translation, glm::vec3(1, 2, 3)) << "t = " << t;
    }
}

}  // namespace
}  // namespace glk
