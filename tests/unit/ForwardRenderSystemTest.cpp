#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "render/ForwardRenderSystem.h"

namespace glk {
namespace {

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

void expectNear(const glm::mat4& actual, const glm::mat4& expected, const char* name) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual[column][row], expected[column][row], 1e-5f)
                << name << " column " << column << " row " << row;
        }
    }
}

// An object that is moved, turned about all three axes and scaled unevenly, seen through a
// projection-view matrix that is not symmetric, so swapped factors or columns show.
class ObjectRecordTest : public ::testing::Test {
protected:
    ObjectRecordTest() {
        transform.translation = {1.5f, -2.0f, 3.25f};
        transform.rotation = {0.3f, -1.1f, 0.7f};
        transform.scale = {2.0f, 0.5f, 1.5f};
        projView = glm::perspective(0.87f, 1.6f, 0.1f, 100.0f) *
                   glm::lookAt(glm::vec3{3.0f, -2.0f, -6.0f}, glm::vec3{0.0f}, glm::vec3{0.0f, -1.0f, 0.0f});
    }

    TransformComponent transform;
    glm::mat4 projView{1.0f};
    SceneLights lights;
};

// Worked by hand: scale (2, 3, 4), a quarter yaw (+x to -z, +z to +x), then a move to
// (1, 2, 3). The camera matrix is lopsided enough that its product with the model matrix
// differs from the product taken the other way round.
TEST_F(ObjectRecordTest, MatricesOfAHandWorkedPlacement) {
    transform.scale = {2.0f, 3.0f, 4.0f};
    transform.rotation = {0.0f, glm::half_pi<float>(), 0.0f};
    transform.translation = {1.0f, 2.0f, 3.0f};
    // Rows (1 0 2 0), (0 3 0 0), (0 0 -1 -1), (0 0 -1 0), written column by column.
    projView = glm::mat4{{1, 0, 0, 0}, {0, 3, 0, 0}, {2, 0, -1, -1}, {0, 0, -1, 0}};

    const ForwardPushConstants record = ForwardRenderSystem::objectRecord(projView, transform, lights, {1920, 1080}, 0);

    expectNear(record.model, glm::mat4{{0, 0, -2, 0}, {0, 3, 0, 0}, {4, 0, 0, 0}, {1, 2, 3, 1}}, "model");
    // The camera matrix applied after the placement: each column is the camera matrix times
    // the model's column, so the origin (1, 2, 3) goes to (7, 6, -4, -3).
    expectNear(record.mvp, glm::mat4{{-4, 0, 2, 2}, {0, 9, 0, 0}, {4, 0, 0, 0}, {7, 6, -4, -3}}, "mvp");
    // The scale is applied to normals as it is (2, not 1/2), and the fourth column keeps w.
    expectNear(record.normalMatrix, glm::mat4{{0, 0, -2, 0}, {0, 3, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 1}}, "normal");
}

TEST_F(ObjectRecordTest, ScreenSizeAndDebugModeArePassedThrough) {
    struct Case {
        VkExtent2D extent;
        int32_t debugMode;
    };
    const Case cases[] = {
        {{1920, 1080}, 0}, {{800, 600}, 1}, {{1, 4096}, 2}, {{2560, 1440}, 3}, {{640, 480}, 7}, {{16777216, 3}, -1},
    };
    for (const Case& c : cases) {
        const ForwardPushConstants record =
            ForwardRenderSystem::objectRecord(projView, transform, lights, c.extent, c.debugMode);
        EXPECT_EQ(record.screenSize, glm::vec2(float(c.extent.width), float(c.extent.height)));
        EXPECT_EQ(record.debugMode, c.debugMode);
    }
}

TEST_F(ObjectRecordTest, WithoutLightsTheLightVectorsKeepTheirDefaults) {
    const ForwardPushConstants record = ForwardRenderSystem::objectRecord(projView, transform, lights, {800, 600}, 2);

    EXPECT_EQ(record.lightPosition, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(record.lightColor, glm::vec4(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST_F(ObjectRecordTest, OnlyTheFirstLightIsCarried) {
    lights.add({4.0f, -3.0f, 2.0f}, {0.9f, 0.5f, 0.25f}, 2.5f, 25.0f);
    lights.add({-7.0f, -1.0f, 8.0f}, {0.1f, 0.2f, 0.3f}, 6.0f, 60.0f);
    lights.add({0.5f, 0.5f, 0.5f}, {1.0f, 0.0f, 1.0f}, 0.5f, 5.0f);

    const ForwardPushConstants record = ForwardRenderSystem::objectRecord(projView, transform, lights, {800, 600}, 0);

    EXPECT_EQ(record.lightPosition, glm::vec4(4.0f, -3.0f, 2.0f, 1.0f));
    EXPECT_EQ(record.lightColor, glm::vec4(0.9f, 0.5f, 0.25f, 2.5f));
}

TEST(LightOrbitTest, CirclesTheYAxisFromPlusXTowardsPlusZ) {
    struct Case {
        float elapsed;
        glm::vec3 position;
    };
    const float sixth = glm::pi<float>() / 6.0f;
    const Case cases[] = {
        {0.0f, {5.0f, -1.5f, 0.0f}},
        {1.0f, {5.0f * std::cos(sixth), -1.5f, 5.0f * std::sin(sixth)}},
        {3.0f, {0.0f, -1.5f, 5.0f}},
        {6.0f, {-5.0f, -1.5f, 0.0f}},
        {9.0f, {0.0f, -1.5f, -5.0f}},
        {12.0f, {5.0f, -1.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        expectNear(ForwardRenderSystem::lightOrbitPosition(c.elapsed), c.position, 1e-4f);
    }
}

TEST(LightOrbitTest, FirstStepAlreadyMovesByTheFrameTimeAndOnlyLightZeroMoves) {
    SceneLights lights;
    lights.add({10.0f, 20.0f, 30.0f}, {0.5f, 0.6f, 0.7f}, 3.0f, 30.0f);
    lights.add({-1.0f, -2.0f, -3.0f}, {0.1f, 0.2f, 0.3f}, 4.0f, 40.0f);
    float elapsed = 0.0f;

    ForwardRenderSystem::advanceLight(elapsed, 1.5f, lights);

    EXPECT_FLOAT_EQ(elapsed, 1.5f);
    const float angle = 1.5f * glm::pi<float>() / 6.0f;
    expectNear(glm::vec3(lights.light(0).position), {5.0f * std::cos(angle), -1.5f, 5.0f * std::sin(angle)});
    EXPECT_EQ(lights.light(0).position.w, 1.0f);
    EXPECT_EQ(lights.light(0).color, glm::vec3(0.5f, 0.6f, 0.7f));
    EXPECT_EQ(lights.light(0).intensity, 3.0f);
    EXPECT_EQ(lights.light(0).scaledIntensity, 30.0f);
    EXPECT_EQ(lights.light(1).position, glm::vec4(-1.0f, -2.0f, -3.0f, 1.0f));

    ForwardRenderSystem::advanceLight(elapsed, 1.5f, lights);
    expectNear(glm::vec3(lights.light(0).position), {0.0f, -1.5f, 5.0f}, 1e-4f);
}

TEST(LightOrbitTest, TimeAdvancesWithoutLights) {
    SceneLights lights;
    float elapsed = 0.0f;

    ForwardRenderSystem::advanceLight(elapsed, 2.0f, lights);
    ForwardRenderSystem::advanceLight(elapsed, 1.0f, lights);
    EXPECT_FLOAT_EQ(elapsed, 3.0f);
    EXPECT_EQ(lights.count(), 0u);

    // A light added later starts from the clock's time, not from zero.
    lights.add({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1.0f, 10.0f);
    ForwardRenderSystem::advanceLight(elapsed, 0.0f, lights);
    expectNear(glm::vec3(lights.light(0).position), {0.0f, -1.5f, 5.0f}, 1e-4f);
}

}  // namespace
}  // namespace glk
