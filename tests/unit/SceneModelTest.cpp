/*
 * Checks the plain scene data that needs no graphics device: the matrices of a transform, the
 * numbering of game objects and the limited list of point lights. The matrices are compared with
 * hand-worked directions and with the same transform composed step by step in GLM. The light tests
 * fill the list with values computed from each light's index, so a light that was lost, swapped or
 * altered shows up.
 */
#include <random>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "scene/GlkGameObject.h"
#include "scene/SceneLights.h"
#include "scene/TransformComponent.h"

namespace glk {
namespace {

// Compares each component on its own, so a failure names the one that is off. The default
// tolerance absorbs float rounding, such as the cosine of a quarter turn not being exactly zero.
void expectNear(const glm::vec4& actual, const glm::vec4& expected, float tolerance = 1e-6f) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

// Exact equality holds because cos(0) is 1 and sin(0) is 0, so no rounding arises.
TEST(TransformComponentTest, DefaultTransformGivesIdentityMatrices) {
    const TransformComponent transform;
    EXPECT_EQ(transform.modelMatrix(), glm::mat4{1.0f});
    EXPECT_EQ(transform.normalMatrix(), glm::mat3{1.0f});
}

TEST(TransformComponentTest, QuarterYawTurnsXToMinusZAndZToX) {
    TransformComponent transform;
    transform.rotation = {0.0f, glm::half_pi<float>(), 0.0f};
    const glm::mat4 model = transform.modelMatrix();
    // With w = 0 the vector is a direction, which a translation does not move. A yaw by t takes x
    // to (cos t, 0, -sin t), here (0, 0, -1).
    expectNear(model * glm::vec4{1, 0, 0, 0}, {0, 0, -1, 0});
    expectNear(model * glm::vec4{0, 0, 1, 0}, {1, 0, 0, 0});
    expectNear(model * glm::vec4{0, 1, 0, 0}, {0, 1, 0, 0});
}

TEST(TransformComponentTest, NormalMatrixAppliesScaleDirectly) {
    TransformComponent transform;
    transform.scale = {2.0f, 1.0f, 1.0f};
    const glm::mat3 normal = transform.normalMatrix();
    EXPECT_EQ(normal[0][0], 2.0f);  // not 0.5: the scale is not inverted
    EXPECT_EQ(normal[1][1], 1.0f);
    EXPECT_EQ(normal[2][2], 1.0f);
}

TEST(TransformComponentTest, ModelMatrixIsTranslateYawPitchRollScale) {
    std::mt19937 rng(7);
    // The range goes a little beyond a full turn (about 6.28) both ways, so angles that were never
    // wrapped are covered too. The fixed seed repeats the same cases.
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    std::uniform_real_distribution<float> offset(-20.0f, 20.0f);
    std::uniform_real_distribution<float> size(0.1f, 4.0f);
    for (int n = 0; n < 20; ++n) {
        TransformComponent transform;
        transform.translation = {offset(rng), offset(rng), offset(rng)};
        transform.rotation = {angle(rng), angle(rng), angle(rng)};
        transform.scale = {size(rng), size(rng), size(rng)};

        // Each GLM call multiplies on the right, so the last one acts first on a vertex: scale,
        // then roll about z, pitch about x, yaw about y, and the translation last.
        glm::mat4 expected = glm::translate(glm::mat4{1.0f}, transform.translation);
        expected = glm::rotate(expected, transform.rotation.y, {0, 1, 0});
        expected = glm::rotate(expected, transform.rotation.x, {1, 0, 0});
        expected = glm::rotate(expected, transform.rotation.z, {0, 0, 1});
        expected = glm::scale(expected, transform.scale);

        const glm::mat4 model = transform.modelMatrix();
        const glm::mat3 normal = transform.normalMatrix();
        for (int c = 0; c < 4; ++c) {
            expectNear(model[c], expected[c], 2e-5f);
        }
        for (int c = 0; c < 3; ++c) {
            // Exact, unlike the check above: the normal matrix must equal the upper 3x3 part of
            // the model matrix, scale included, not its inverse transpose.
            EXPECT_EQ(normal[c], glm::vec3{model[c]}) << "column " << c;
        }
    }
}

// Ids are compared relative to the first because the counter is shared by the whole process and
// earlier tests may have advanced it. Both ways of taking an id must use that one counter, or
// objects could share an id.
TEST(GlkGameObjectTest, IdsAreConsecutiveAcrossCreateAndLoaderTakes) {
    const GlkGameObject first = GlkGameObject::create();
    const uint32_t taken = takeNextObjectId();
    const GlkGameObject second = GlkGameObject::create();
    EXPECT_EQ(taken, first.id + 1);
    EXPECT_EQ(second.id, first.id + 2);
}

TEST(GlkGameObjectTest, CreatedObjectIsEmptyAndUnplaced) {
    const GlkGameObject object = GlkGameObject::create();
    EXPECT_EQ(object.model, nullptr);
    EXPECT_EQ(object.color, glm::vec3{0.0f});
    EXPECT_EQ(object.transform.modelMatrix(), glm::mat4{1.0f});
}

class SceneLightsTest : public ::testing::Test {
protected:
    static glm::vec3 positionOf(int n) { return {float(n), -float(n), 0.5f * float(n)}; }

    // Gives every light its own values: light 1 gets color (0.1, 0.2, 0.3), intensity 2 and scaled
    // intensity 10. The scaled intensity is passed in separately, not derived from the intensity.
    void addLights(int n) {
        for (int i = 0; i < n; ++i) {
            lights.add(positionOf(i), {0.1f * float(i), 0.2f, 0.3f}, 1.0f + float(i), 10.0f * float(i));
        }
    }

    SceneLights lights;
};

TEST_F(SceneLightsTest, StartsEmpty) {
    EXPECT_EQ(lights.count(), 0u);
}

TEST_F(SceneLightsTest, KeepsTheFirstTenInOrder) {
    addLights(12);
    // Stops here on a wrong count, before the loop reads lights that may not exist. The last two
    // of the twelve must be dropped without replacing earlier ones.
    ASSERT_EQ(lights.count(), SceneLights::MAX_LIGHTS);
    for (int i = 0; i < 10; ++i) {
        const PointLight& light = lights.light(i);
        EXPECT_EQ(light.position, glm::vec4(positionOf(i), 1.0f)) << "light " << i;
        EXPECT_EQ(light.color, glm::vec3(0.1f * float(i), 0.2f, 0.3f));
        EXPECT_EQ(light.intensity, 1.0f + float(i));
        EXPECT_EQ(light.scaledIntensity, 10.0f * float(i));
    }
}

TEST_F(SceneLightsTest, SetPositionMovesOnlyThePosition) {
    addLights(2);
    lights.setPosition(1, {4.0f, 5.0f, 6.0f});
    EXPECT_EQ(lights.light(1).position, glm::vec4(4.0f, 5.0f, 6.0f, 1.0f));
    EXPECT_EQ(lights.light(1).color, glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(lights.light(1).intensity, 2.0f);
    EXPECT_EQ(lights.light(1).scaledIntensity, 10.0f);
    EXPECT_EQ(lights.light(0).position, glm::vec4(positionOf(0), 1.0f));
}

// On an empty list even index 0 is out of range, and the call must not create a light. With two
// lights, index 2 is the first one past the end, which catches a bound check that is off by one.
TEST_F(SceneLightsTest, SetPositionOutOfRangeIsIgnored) {
    lights.setPosition(0, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(lights.count(), 0u);
    addLights(2);
    lights.setPosition(2, {9.0f, 9.0f, 9.0f});
    ASSERT_EQ(lights.count(), 2u);
    EXPECT_EQ(lights.light(0).position, glm::vec4(positionOf(0), 1.0f));
    EXPECT_EQ(lights.light(1).position, glm::vec4(positionOf(1), 1.0f));
}

TEST(PointLightTest, DefaultsMatchTheShaderExpectations) {
    const PointLight light;
    EXPECT_EQ(light.position, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(light.color, glm::vec3(1.0f));
    EXPECT_EQ(light.intensity, 1.0f);
    EXPECT_EQ(light.scaledIntensity, 10.0f);
}

}  // namespace
}  // namespace glk
