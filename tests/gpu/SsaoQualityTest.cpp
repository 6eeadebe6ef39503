/*
 * Renders the delivered scene from three viewpoints and measures how far the blurred occlusion
 * image is from a slower, fuller reference. Each run reads the frame's images back, computes the
 * reference from the same G-buffer and projection, and compares the two where geometry is visible.
 * The images are saved and the figures printed before the bounds are checked, so both are
 * available when a bound fails.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "DeferredFrame.h"
#include "GpuFixture.h"
#include "ImageFile.h"
#include "ReferenceOcclusion.h"
#include "assets/SceneLoader.h"
#include "render/DeferredPushConstants.h"
#include "render/SsaoSamples.h"
#include "scene/GlkCamera.h"
#include "scene/GlkGameObject.h"
#include "scene/SceneLights.h"
#include "scene/SceneSettings.h"

namespace glk::test {
namespace {

// Bounds on the blurred occlusion against the full kernel at every pixel followed by a plain
// 4x4 box, over the pixels that show geometry, in fractions of the full range.
constexpr double MEAN_ERROR_BOUND = 0.01;
// Up to one covered pixel in a hundred may be further off than this, which is about 20 of 255 grey
// levels. The worst error is printed but has no bound.
constexpr double P99_ERROR_BOUND = 0.08;

// World y points down, so an eye at y = -1.3 looks slightly downwards at a target at y = -0.3. The
// name becomes part of the test name and of the image names, so it must be unique and contain only
// characters GoogleTest accepts.
struct View {
    const char* name;
    glm::vec3 eye;
    glm::vec3 target;
};

// GoogleTest finds this function through the type's namespace, so it has to stay beside View.
void PrintTo(const View& view, std::ostream* out) { *out << view.name; }

struct ErrorFigures {
    size_t covered = 0;
    double mean = 0.0;
    double p99 = 0.0;
    double worst = 0.0;
};

ErrorFigures compare(const std::vector<float>& reference, const DeferredImages& images) {
    std::vector<double> errors;
    for (size_t i = 0; i < reference.size(); ++i) {
        // A w of 0 marks a pixel without geometry, which is left out of the figures.
        if (images.gbuffer[i].position.w != 0.0f) {
            errors.push_back(std::abs(double(images.blurred[i]) / 255.0 - double(reference[i])));
        }
    }
    ErrorFigures figures;
    figures.covered = errors.size();
    // Without covered pixels the figures stay zero; the mean would otherwise divide by zero and
    // the percentile would index an empty list.
    if (errors.empty()) {
        return figures;
    }
    std::sort(errors.begin(), errors.end());
    double sum = 0.0;
    for (const double error : errors) {
        sum += error;
    }
    figures.mean = sum / double(errors.size());
    // Takes the nearest rank in the sorted errors: for 250 errors, 247.5 rounds up to 248, which
    // is index 247. A single error gives index 0.
    figures.p99 = errors[static_cast<size_t>(std::ceil(0.99 * double(errors.size()))) - 1];
    figures.worst = errors.back();
    return figures;
}

// Values must lie between 0 and 1 to fit a byte; 0.5 becomes 127.5 and rounds to 128.
std::vector<uint8_t> toBytes(const std::vector<float>& image) {
    std::vector<uint8_t> bytes(image.size());
    std::transform(image.begin(), image.end(), bytes.begin(),
                   [](float v) { return static_cast<uint8_t>(std::lround(v * 255.0f)); });
    return bytes;
}

// The delivered scene seen through small views of the geometry where occlusion varies most.
class SsaoQualityTest : public GpuTest, public ::testing::WithParamInterface<View> {
protected:
    static constexpr VkExtent2D EXTENT{128, 96};

    void SetUp() override {
        GpuTest::SetUp();
        GlkGameObject cameraObject = GlkGameObject::create();
        SceneLights lights;
        SceneSettings settings;
        loadScene(device(), "resources/scenes/scene0.xml", objects_, cameraObject, lights, settings);
        frame_ = std::make_unique<DeferredFrame>(device(), EXTENT);
    }

    // Releases the frame and the models before the base class tears down, since both were created
    // with its device.
    void TearDown() override {
        frame_.reset();
        objects_.clear();
        GpuTest::TearDown();
    }

    std::vector<GlkGameObject> objects_;
    std::unique_ptr<DeferredFrame> frame_;
};

TEST_P(SsaoQualityTest, BlurredOcclusionStaysCloseToTheFullKernelAtEveryPixel) {
    const View& view = GetParam();
    ASSERT_FALSE(objects_.empty()) << "the delivered scene should load";
    GlkCamera camera;
    camera.setPerspective(0.87266463f, float(EXTENT.width) / float(EXTENT.height), 0.1f, 100.0f);
    // View space looks along +z with +y down, like the scene's world.
    camera.view = glm::lookAtLH(view.eye, view.target, glm::vec3{0.0f, 1.0f, 0.0f});
    frame_->render(objects_, camera);
    const DeferredImages images = frame_->readAll();

    const std::vector<glm::vec4> noise = makeSsaoNoise();
    // The inputs hold pointers, so the images, the noise and the frame must outlive the reference
    // computation. The noise is generated anew here, so a fair comparison depends on makeSsaoNoise
    // giving the same values on every call.
    OcclusionInputs inputs;
    inputs.width = EXTENT.width;
    inputs.height = EXTENT.height;
    inputs.gbuffer = &images.gbuffer;
    inputs.kernel = &frame_->ssao().kernel();
    inputs.noise = &noise;
    inputs.projection = camera.projection;
    inputs.radius = SSAO_RADIUS;
    inputs.bias = SSAO_BIAS;
    const std::vector<float> reference = boxBlur4x4(fullKernelOcclusion(inputs), EXTENT.width, EXTENT.height);

    const std::string name = std::string{"ssao_quality_"} + view.name;
    saveTestPng({EXTENT.width, EXTENT.height, 1, toBytes(reference)}, name + "_reference");
    saveTestPng({EXTENT.width, EXTENT.height, 1, images.blurred}, name + "_blurred");
    saveTestPng({EXTENT.width, EXTENT.height, 1, images.raw}, name + "_raw");

    const ErrorFigures figures = compare(reference, images);
    std::cout << "[ figures  ] " << view.name << ": " << figures.covered << " covered pixels, mean error "
              << figures.mean * 100.0 << "%, 99th percentile " << figures.p99 * 100.0 << "%, worst "
              << figures.worst * 100.0 << "%" << std::endl;
    // More than 6144 of the 12288 pixels must show geometry. An empty view has zero errors and
    // would otherwise pass both bounds.
    ASSERT_GT(figures.covered, size_t{EXTENT.width} * EXTENT.height / 2) << "the view should show mostly geometry";
    EXPECT_LE(figures.mean, MEAN_ERROR_BOUND);
    EXPECT_LE(figures.p99, P99_ERROR_BOUND);
}

INSTANTIATE_TEST_SUITE_P(DeliveredScene, SsaoQualityTest,
                         ::testing::Values(View{"Steps", {-0.8f, -1.3f, -0.3f}, {-3.6f, -0.3f, -0.3f}},
                                           View{"CratesInTheWallCorner", {-2.0f, -1.6f, 2.0f}, {-4.2f, -0.4f, 4.2f}},
                                           View{
                                               "BrazierAgainstTheFarWall", {3.5f, -0.9f, -3.5f}, {-3.5f, -0.5f, 3.5f}}),
                         [](const ::testing::TestParamInfo<View>& param) { return std::string{param.param.name}; });

}  // namespace
}  // namespace glk::test
