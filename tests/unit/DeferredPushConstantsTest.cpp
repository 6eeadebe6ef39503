/*
 * Checks the push constant blocks built for the SSAO, blur and geometry passes on the CPU, with no
 * Vulkan device involved. Each test feeds a camera projection, and for geometry also a view and
 * model matrix, to one of the make functions, then compares the result with hand-computed values
 * or with a mathematical property the shaders' inputs must satisfy. The geometry tests share one
 * fixture, which GoogleTest constructs afresh for each test.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "render/DeferredPushConstants.h"
#include "scene/GlkCamera.h"
#include "scene/TransformComponent.h"

namespace glk {
namespace {

void expectMatNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // glm indexes column first, so the printed pair is column then row. EXPECT_NEAR is
            // non-fatal, so one run reports every element that differs.
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << "element [" << c << "][" << r << "]";
        }
    }
}

TEST(SsaoPushConstantsTest, NoiseTileRepeatsOncePerFourTexels) {
    struct Case {
        VkExtent2D extent;
        glm::vec2 noiseScale;
    };
    // The scale is the extent divided by 4 in floating point: 130x97 gives 32.5 by 24.25, so
    // integer division would fail this case. Quarters are exact in binary, which is why plain
    // equality works below.
    const Case cases[] = {{{1920, 1080}, {480.0f, 270.0f}}, {{64, 64}, {16.0f, 16.0f}}, {{130, 97}, {32.5f, 24.25f}}};
    for (const Case& c : cases) {
        const SsaoPushConstants push = makeSsaoPushConstants(glm::mat4{1.0f}, c.extent);
        EXPECT_EQ(push.noiseScale, c.noiseScale) << c.extent.width << "x" << c.extent.height;
    }
}

TEST(SsaoPushConstantsTest, CarriesProjectionAndFixedSamplingParameters) {
    GlkCamera camera;
    camera.setPerspective(0.87266463f, 16.0f / 9.0f, 0.1f, 100.0f);
    const SsaoPushConstants push = makeSsaoPushConstants(camera.projection, {1920, 1080});
    EXPECT_EQ(push.projection, camera.projection);
    EXPECT_FLOAT_EQ(push.radius, 0.5f);
    EXPECT_FLOAT_EQ(push.bias, 0.025f);
    EXPECT_EQ(push.kernelSize, 64);
}

// The blur compares depth-buffer values by their distance from the value at infinity, which is
// only proportional to 1 / view z if the pushed value is the one far points really approach.
TEST(BlurPushConstantsTest, DepthAtInfinityIsWhereFarPointsProjectTo) {
    GlkCamera camera;
    camera.setPerspective(0.87266463f, 16.0f / 9.0f, 0.1f, 100.0f);
    const BlurPushConstants push = makeBlurPushConstants(camera.projection);
    const auto depthAt = [&](float z) {
        const glm::vec4 clip = camera.projection * glm::vec4{0.3f, -0.2f, z, 1.0f};
        return clip.z / clip.w;
    };
    // 1e7 lies far beyond the far plane of 100, but the matrix math does no clipping, so the depth
    // still converges to its limit.
    EXPECT_NEAR(depthAt(1e7f), push.depthAtInfinity, 1e-6f);
    for (const float z : {0.5f, 2.0f, 30.0f}) {
        // Depth has the form a + b / z, so the gap to infinity times z is the constant -b, which
        // is also the gap at z = 1.
        EXPECT_NEAR((push.depthAtInfinity - depthAt(z)) * z, push.depthAtInfinity - depthAt(1.0f), 1e-5f)
            << "distance from infinity times z should not depend on z (z = " << z << ")";
    }
}

class GeometryPushConstantsTest : public ::testing::Test {
protected:
    GeometryPushConstantsTest() {
        camera.setPerspective(0.87266463f, 1.5f, 0.1f, 100.0f);
        camera.setViewFromEuler({0.5f, -1.0f, -3.0f}, {0.2f, 0.4f, 0.0f});
        transform.translation = {1.0f, -0.5f, 2.0f};
        transform.rotation = {0.3f, -0.7f, 0.1f};
        transform.scale = {2.0f, 0.5f, 1.0f};  // non-uniform: normals need the inverse transpose
    }

    GlkCamera camera;
    TransformComponent transform;
};

TEST_F(GeometryPushConstantsTest, ModelViewIsViewTimesModel) {
    const GeometryPushConstants push =
        makeGeometryPushConstants(camera.view, transform.modelMatrix(), camera.projection);
    expectMatNear(push.modelView, camera.view * transform.modelMatrix(), 1e-5f);
    EXPECT_EQ(push.projection, camera.projection);
}

TEST_F(GeometryPushConstantsTest, NormalMatrixKeepsNormalsPerpendicularUnderNonUniformScale) {
    const GeometryPushConstants push =
        makeGeometryPushConstants(camera.view, transform.modelMatrix(), camera.projection);
    // A surface spanned by two tangents: its transformed normal must stay perpendicular to both
    // transformed tangents, which the model-view matrix itself would not achieve here.
    const glm::vec3 t1 = glm::normalize(glm::vec3{1.0f, 1.0f, 0.0f});
    const glm::vec3 t2 = glm::normalize(glm::vec3{0.0f, 1.0f, 1.0f});
    const glm::vec3 n = glm::normalize(glm::cross(t1, t2));
    const glm::vec3 viewT1 = glm::vec3{push.modelView * glm::vec4{t1, 0.0f}};
    const glm::vec3 viewT2 = glm::vec3{push.modelView * glm::vec4{t2, 0.0f}};
    // Dropping to mat3 discards the translation terms that a full 4x4 inverse transpose carries in
    // its bottom row.
    const glm::vec3 viewN = glm::normalize(glm::mat3{push.normalMatrix} * n);
    EXPECT_NEAR(glm::dot(viewN, glm::normalize(viewT1)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(viewN, glm::normalize(viewT2)), 0.0f, 1e-5f);
    const glm::vec3 naive = glm::normalize(glm::mat3{push.modelView} * n);
    // Guards against a vacuous pass. Under the scale alone, t1 along (1, 1, 0) becomes (2, 0.5, 0)
    // and n along (1, -1, 1) becomes (2, -0.5, 1), whose dot product is 3.75 instead of 0.
    EXPECT_GT(std::abs(glm::dot(naive, glm::normalize(viewT1))), 0.05f) << "case does not exercise the scale";
}

TEST_F(GeometryPushConstantsTest, NormalMatrixIsTheFullInverseTranspose) {
    const GeometryPushConstants push =
        makeGeometryPushConstants(camera.view, transform.modelMatrix(), camera.projection);
    // If N is the inverse transpose of M, then transpose(N) * M is the identity. Comparing all 16
    // elements also covers the translation part, which the perpendicularity test ignores.
    expectMatNear(glm::transpose(push.normalMatrix) * push.modelView, glm::mat4{1.0f}, 1e-5f);
}

}  // namespace
}  // namespace glk
