/*
 * Renders small scenes through DeferredFrame on the GPU, reads the G-buffer and both occlusion
 * targets back, and compares them with values worked out on the CPU. The base fixture holds the
 * frame, the camera and the object list; castRay projects through the same camera and triangles,
 * so the geometry checks need no reference images. Plane and corner scenes put bounds on the raw
 * and blurred occlusion, while the blur tests replace the SSAO draw with a hand-made step and
 * check the resulting bytes. Objects and camera have to be set before a render, because the passes
 * are recorded from them at that moment.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DeferredFrame.h"
#include "FixtureFiles.h"
#include "GpuFixture.h"
#include "ImageFile.h"
#include "assets/GlkModel.h"
#include "render/DeferredRenderSystem.h"
#include "render/GBuffer.h"
#include "render/SsaoResources.h"
#include "scene/GlkCamera.h"
#include "scene/GlkGameObject.h"

namespace glk::test {
namespace {

// A quarter turn in radians. About x it lays the xy square flat into the xz plane, which is how
// the floor scenes are built.
constexpr float HALF_PI = 1.5707963f;

// A 2x2 square in the xy plane; its normal is the plane's, so shading follows the geometry.
const char* const SQUARE_OBJ =
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
    "vn 0 0 1\n"
    "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";

// The same square sheared in z, so a non-uniform scale changes the direction of its normal.
const char* const TILTED_OBJ =
    "v -1 -1 -0.5\nv 1 -1 0.5\nv 1 1 0.5\nv -1 1 -0.5\n"
    "vn -0.4472136 0 0.8944272\n"
    "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";

// The squares span -1 to 1, so the scale is a half-extent: {20, 20, 1} makes a wall 40 units wide
// and high. Rotation is in radians.
TransformComponent placed(glm::vec3 translation, glm::vec3 rotation = glm::vec3{0.0f},
                          glm::vec3 scale = glm::vec3{1.0f}) {
    TransformComponent transform;
    transform.translation = translation;
    transform.rotation = rotation;
    transform.scale = scale;
    return transform;
}

// The three off-screen passes on small targets, recorded and read back as a frame would run them.
class DeferredRenderSystemTest : public GpuTest {
protected:
    static constexpr VkExtent2D EXTENT{96, 64};

    // The frame keeps a reference to the device, so it is built after the base SetUp and dropped
    // in TearDown before the base one runs. The view stays at the camera's default unless a test
    // sets it, as the parameterised geometry test does.
    void SetUp() override {
        GpuTest::SetUp();
        frame_ = std::make_unique<DeferredFrame>(device(), EXTENT);
        camera_.setPerspective(0.87266463f, float(EXTENT.width) / float(EXTENT.height), 0.1f, 100.0f);
    }

    void TearDown() override {
        frame_.reset();
        GpuTest::TearDown();
    }

    // GlkModel takes a path, so the text goes into the fixture's temporary directory first. The
    // shared pointer lets several objects draw one mesh, as the near/far and floor/wall scenes do.
    std::shared_ptr<GlkModel> loadModel(const std::string& name, const char* objText) {
        const std::string path = files_.file(name);
        writeTextFile(path, objText);
        return std::make_shared<GlkModel>(device(), path);
    }

    void addObject(const std::shared_ptr<GlkModel>& model, const TransformComponent& transform) {
        GlkGameObject object = GlkGameObject::create();
        object.model = model;
        object.transform = transform;
        objects_.push_back(std::move(object));
    }

    void renderFrame() const { frame_->render(objects_, camera_); }
    DeferredImages readOcclusion() const { return frame_->readOcclusion(); }
    DeferredImages readTargets() const { return frame_->readAll(); }

    // Tests call this before they judge the occlusion on the surface, so the pictures exist even
    // when one of those checks fails.
    void saveOcclusion(const DeferredImages& targets, const std::string& name) const {
        saveTestPng({targets.width, targets.height, 1, targets.raw}, name + "_raw");
        saveTestPng({targets.width, targets.height, 1, targets.blurred}, name + "_blurred");
    }

    // The view-space point that the centre of pixel (x, y) sees on the objects' triangles, if any,
    // with the triangle's normal turned towards the camera; found on the CPU by ray casting.
    struct Hit {
        glm::vec3 position;
        glm::vec3 normal;
    };
    // Takes fractional pixel coordinates: the centre of pixel (48, 32) is (48.5, 32.5). Rows map
    // to ndc without a flip, so view y grows downwards like the row number. Returns nothing when
    // the ray meets no triangle, which stands for background.
    std::optional<Hit> castRay(float px, float py) const {
        const glm::vec2 ndc{px / float(EXTENT.width) * 2.0f - 1.0f, py / float(EXTENT.height) * 2.0f - 1.0f};
        // Dividing by the projection's diagonal undoes the perspective at depth 1. With z fixed at
        // 1, the ray parameter t is the view-space depth itself, so the direction must not be
        // normalised.
        const glm::vec3 direction{ndc.x / camera_.projection[0][0], ndc.y / camera_.projection[1][1], 1.0f};
        std::optional<Hit> nearest;
        for (const GlkGameObject& object : objects_) {
            const glm::mat4 modelView = camera_.view * object.transform.modelMatrix();
            for (const auto& mesh : object.model->meshes()) {
                const auto& v = mesh->vertices();
                const auto& idx = mesh->indices();
                for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                    const glm::vec3 a{modelView * glm::vec4{v[idx[t]].position, 1.0f}};
                    const glm::vec3 b{modelView * glm::vec4{v[idx[t + 1]].position, 1.0f}};
                    const glm::vec3 c{modelView * glm::vec4{v[idx[t + 2]].position, 1.0f}};
                    const auto hit = intersect(direction, a, b, c);
                    // All hits lie on one ray, so the smaller z is the nearer surface. The
                    // triangles of all objects compete here and list order has no influence, which
                    // is the result expected of the depth test.
                    if (hit && (!nearest || hit->position.z < nearest->position.z)) {
                        nearest = hit;
                    }
                }
            }
        }
        return nearest;
    }

    // Möller-Trumbore intersection for a ray that starts at the origin, which is why -a stands
    // where the general form has origin minus a. u and v are the barycentric weights of b and c.
    // Only the size of det is tested, not its sign, so both faces of a triangle can be hit.
    static std::optional<Hit> intersect(glm::vec3 direction, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        const glm::vec3 e1 = b - a;
        const glm::vec3 e2 = c - a;
        const glm::vec3 p = glm::cross(direction, e2);
        const float det = glm::dot(e1, p);
        // det goes to zero when the ray runs parallel to the triangle or the triangle has no area;
        // the divisions below would then give meaningless weights.
        if (std::abs(det) < 1e-9f) {
            return std::nullopt;
        }
        const float u = glm::dot(-a, p) / det;
        const glm::vec3 q = glm::cross(-a, e1);
        const float v = glm::dot(direction, q) / det;
        const float t = glm::dot(e2, q) / det;
        // Points exactly on a border still count as hits, so the diagonal shared by the square's
        // two triangles leaves no gap. t <= 0 rejects surfaces behind the camera.
        if (u < 0.0f || v < 0.0f || u + v > 1.0f || t <= 0.0f) {
            return std::nullopt;
        }
        glm::vec3 normal = glm::normalize(glm::cross(e1, e2));
        const glm::vec3 position = direction * t;
        // The camera is at the origin, so position is also the viewing direction; a positive dot
        // product means the normal points away. After the flip the result depends neither on the
        // winding nor on the vn line of the model.
        if (glm::dot(normal, position) > 0.0f) {
            normal = -normal;
        }
        return Hit{position, normal};
    }

    // Covered or not for certain: the centre and four points near the corners agree.
    enum class Coverage { Inside, Outside, Edge };
    // At a silhouette, rounding may decide either way whether a pixel is drawn, so pixels whose
    // samples disagree are reported as Edge and can be left unjudged. Three hits out of five, for
    // example, give Edge.
    Coverage coverage(uint32_t x, uint32_t y) const {
        int hits = 0;
        const std::array<glm::vec2, 5> offsets{
            glm::vec2{0.5f, 0.5f}, {0.05f, 0.05f}, {0.95f, 0.05f}, {0.05f, 0.95f}, {0.95f, 0.95f}};
        for (const glm::vec2 offset : offsets) {
            hits += castRay(float(x) + offset.x, float(y) + offset.y).has_value() ? 1 : 0;
        }
        return hits == 5 ? Coverage::Inside : hits == 0 ? Coverage::Outside : Coverage::Edge;
    }

    std::unique_ptr<DeferredFrame> frame_;
    GlkCamera camera_;
    std::vector<GlkGameObject> objects_;
    TempDir files_;
};

struct QuadCase {
    const char* name;
    const char* obj;
    TransformComponent transform;
    glm::vec3 cameraPosition;
    glm::vec3 cameraRotation;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name; without it
// a failure would show the struct as raw bytes. The other case structs have theirs for the same
// reason.
void PrintTo(const QuadCase& quad, std::ostream* out) { *out << quad.name; }

class GeometryPassTest : public DeferredRenderSystemTest, public ::testing::WithParamInterface<QuadCase> {};

// Compares each inside pixel with castRay, requires the clear values outside and skips the edge.
// The expected normal comes from the transformed triangle's edges instead of the model's vn, so a
// wrong normal transform in the pass shows up as a difference.
TEST_P(GeometryPassTest, WritesViewSpacePositionAndNormalWhereTheQuadIsAndZeroElsewhere) {
    const QuadCase& quad = GetParam();
    addObject(loadModel("quad.obj", quad.obj), quad.transform);
    camera_.setViewFromEuler(quad.cameraPosition, quad.cameraRotation);
    renderFrame();
    const DeferredImages targets = readTargets();

    int inside = 0;
    int outside = 0;
    for (uint32_t y = 0; y < EXTENT.height; ++y) {
        for (uint32_t x = 0; x < EXTENT.width; ++x) {
            const GTexel& texel = targets.texel(x, y);
            const Coverage cover = coverage(x, y);
            if (cover == Coverage::Outside) {
                ++outside;
                ASSERT_EQ(texel.position, glm::vec4{0.0f}) << "background at " << x << "," << y;
                ASSERT_EQ(texel.normal, glm::vec4{0.0f}) << "background at " << x << "," << y;
                ASSERT_EQ(targets.rawAt(x, y), 255) << "background occlusion at " << x << "," << y;
                continue;
            }
            if (cover == Coverage::Edge) {
                continue;
            }
            ++inside;
            // Dereferencing is valid because Inside requires all five samples to hit, and the
            // centre is one of them.
            const Hit expected = *castRay(float(x) + 0.5f, float(y) + 0.5f);
            // The allowance grows with depth because half floats get coarser as values grow: at
            // depth 4 it is 0.018.
            const float tolerance = 0.01f + 0.002f * expected.position.z;  // half-float targets
            ASSERT_EQ(texel.position.w, 1.0f) << "coverage mark at " << x << "," << y;
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(texel.position[c], expected.position[c], tolerance)
                    << "position component " << c << " at " << x << "," << y;
                ASSERT_NEAR(texel.normal[c], expected.normal[c], 0.01f)
                    << "normal component " << c << " at " << x << "," << y;
            }
        }
    }
    // Guards against an empty comparison: with the quad off screen or filling the target, one of
    // the branches above would never run and the test would still pass.
    EXPECT_GT(inside, 200) << "the quad should cover a good part of the target";
    EXPECT_GT(outside, 200) << "the case should leave background around the quad";
}

// The square's vn points along +z, away from the default viewpoint, and the half turn about y
// reverses it, so both facings must be drawn and both must end with a normal towards the camera.
// The tilted case catches normals multiplied by the plain model matrix: before rotation, scale
// {1.2, 0.5, 0.7} should turn (-0.45, 0, 0.89) into about (-0.28, 0, 0.96), while scaling it like
// a position gives (-0.65, 0, 0.76).
INSTANTIATE_TEST_SUITE_P(
    Quads, GeometryPassTest,
    ::testing::Values(QuadCase{"FacingCamera", SQUARE_OBJ, placed({0.0f, 0.0f, 4.0f}, {}, {0.8f, 0.6f, 1.0f}), {}, {}},
                      QuadCase{"TurnedAndScaledWithMovedCamera",
                               TILTED_OBJ,
                               placed({0.3f, 0.2f, 3.5f}, {0.2f, 0.6f, 0.1f}, {1.2f, 0.5f, 0.7f}),
                               {0.2f, -0.1f, -0.5f},
                               {0.05f, 0.1f, 0.0f}},
                      QuadCase{
                          "SeenFromBehind", SQUARE_OBJ, placed({0.0f, 0.0f, 3.0f}, {0.0f, 3.1415927f, 0.0f}), {}, {}}),
    [](const ::testing::TestParamInfo<QuadCase>& param) { return std::string{param.param.name}; });

// Objects are drawn in list order; the geometry pass must keep the nearest surface either way,
// which takes a depth test that writes and lets only nearer fragments through.
TEST_F(DeferredRenderSystemTest, NearerSurfaceWinsWhicheverIsDrawnFirst) {
    const std::shared_ptr<GlkModel> square = loadModel("square.obj", SQUARE_OBJ);
    const TransformComponent nearQuad = placed({0.0f, 0.0f, 3.0f}, {}, {0.4f, 0.4f, 1.0f});
    const TransformComponent farQuad = placed({0.0f, 0.0f, 5.0f}, {}, {3.0f, 3.0f, 1.0f});
    const uint32_t centre = EXTENT.width / 2;
    const uint32_t middle = EXTENT.height / 2;
    const uint32_t aside = EXTENT.width / 8;  // beside the small near quad, on the large far one
    for (const bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near quad drawn first" : "far quad drawn first");
        // Without this the second round would draw four quads and mix both orders in one frame.
        objects_.clear();
        addObject(square, nearFirst ? nearQuad : farQuad);
        addObject(square, nearFirst ? farQuad : nearQuad);
        renderFrame();
        const DeferredImages targets = readTargets();
        const float nearZ = castRay(float(centre) + 0.5f, float(middle) + 0.5f)->position.z;
        const float farZ = castRay(float(aside) + 0.5f, float(middle) + 0.5f)->position.z;
        // Checks the scene before the render: the two rays must really meet the quads at depths 3
        // and 5, or the comparisons below would say nothing about the depth test.
        ASSERT_NEAR(nearZ, 3.0f, 0.05f);
        ASSERT_NEAR(farZ, 5.0f, 0.05f);
        EXPECT_NEAR(targets.texel(centre, middle).position.z, nearZ, 0.02f);
        EXPECT_NEAR(targets.texel(aside, middle).position.z, farZ, 0.02f);
    }
}

struct OpenPlaneCase {
    const char* name;
    TransformComponent transform;
};

void PrintTo(const OpenPlaneCase& plane, std::ostream* out) { *out << plane.name; }

class OpenPlaneOcclusionTest : public DeferredRenderSystemTest, public ::testing::WithParamInterface<OpenPlaneCase> {};

// A flat surface has nothing in front of it, so a low mean would show the plane occluding itself.
// Surface pixels are judged by their mean, which tolerates noise in single samples, while
// background must be exact. The w of the stored position tells the two apart.
TEST_P(OpenPlaneOcclusionTest, ReadsNearlyUnoccludedOnTheSurfaceAndExactlyOneOffIt) {
    addObject(loadModel("square.obj", SQUARE_OBJ), GetParam().transform);
    renderFrame();
    const DeferredImages targets = readTargets();
    saveOcclusion(targets, std::string{"deferred_plane_"} + GetParam().name);

    double covered = 0.0;
    double rawSum = 0.0;
    double blurredSum = 0.0;
    for (uint32_t y = 0; y < EXTENT.height; ++y) {
        for (uint32_t x = 0; x < EXTENT.width; ++x) {
            if (targets.texel(x, y).position.w == 0.0f) {
                EXPECT_EQ(targets.rawAt(x, y), 255) << "background at " << x << "," << y;
                continue;
            }
            covered += 1.0;
            rawSum += targets.rawAt(x, y) / 255.0;
            blurredSum += targets.blurredAt(x, y) / 255.0;
        }
    }
    // Asks for a fair share of the 6144 pixels and also keeps the divisions below away from zero.
    ASSERT_GT(covered, 1000.0);
    EXPECT_GT(rawSum / covered, 0.9);
    EXPECT_GT(blurredSum / covered, 0.9);
}

// The floor's y scale becomes depth after the quarter turn, so it runs from z = -10 to z = 30 and
// passes beneath the camera. The slanted wall is only 0.8 high to either side, which leaves
// background for the exact check.
INSTANTIATE_TEST_SUITE_P(
    Planes, OpenPlaneOcclusionTest,
    ::testing::Values(OpenPlaneCase{"Wall", placed({0.0f, 0.0f, 5.0f}, {}, {20.0f, 20.0f, 1.0f})},
                      OpenPlaneCase{"Floor", placed({0.0f, 1.0f, 10.0f}, {HALF_PI, 0.0f, 0.0f}, {20.0f, 20.0f, 1.0f})},
                      OpenPlaneCase{"SlantedWall", placed({0.0f, 0.0f, 4.0f}, {0.0f, 0.9f, 0.0f}, {3.0f, 0.8f, 1.0f})}),
    [](const ::testing::TestParamInfo<OpenPlaneCase>& param) { return std::string{param.param.name}; });

// Floor and wall meet at y = 0.5, z = 2, the floor's far edge and the wall's lower edge. Both run
// past the left and right of the picture, so occlusion should change only from row to row and can
// be averaged along each.
TEST_F(DeferredRenderSystemTest, InnerCornerDarkensNearTheCreaseOnly) {
    const auto square = loadModel("square.obj", SQUARE_OBJ);
    addObject(square, placed({0.0f, 0.5f, 1.0f}, {HALF_PI, 0.0f, 0.0f}, {3.0f, 1.0f, 1.0f}));  // floor, y = 0.5
    addObject(square, placed({0.0f, 0.0f, 2.0f}, {}, {3.0f, 0.5f, 1.0f}));                     // wall, z = 2
    renderFrame();
    const DeferredImages targets = readTargets();
    saveOcclusion(targets, "deferred_corner");

    // Leaves out 8 columns at either side, so screen-border effects stay out of the mean; 80 of
    // the 96 columns remain.
    auto rowMean = [&](const std::vector<uint8_t>& image, uint32_t row) {
        double sum = 0.0;
        for (uint32_t x = 8; x < EXTENT.width - 8; ++x) {
            sum += image[size_t{row} * EXTENT.width + x] / 255.0;
        }
        return sum / double(EXTENT.width - 16);
    };
    // Takes the darkest of five rows because truncating the projected row and the blur's
    // off-centre window can move the minimum slightly. The row numbers are unsigned and unchecked,
    // so row must be at least 2 and row + 2 must lie inside the image.
    auto darkestNear = [&](const std::vector<uint8_t>& image, uint32_t row) {
        double darkest = 1.0;
        for (uint32_t r = row - 2; r <= row + 2; ++r) {
            darkest = std::min(darkest, rowMean(image, r));
        }
        return darkest;
    };
    // The crease (y = 0.5, z = 2) projects to this row; the radius spans about 17 rows here.
    const float creaseNdc = camera_.projection[1][1] * 0.5f / 2.0f;
    // With projection[1][1] at about 2.14, creaseNdc is 0.536 and the row is 0.768 * 64, truncated
    // to 49. openRow is then 25: the 24 rows between exceed the radius of 17 plus the blur's reach
    // of two. Another field of view or target height needs this distance checked again, as openRow
    // must not fall below zero.
    const auto creaseRow = static_cast<uint32_t>((creaseNdc * 0.5f + 0.5f) * float(EXTENT.height));
    const uint32_t openRow = creaseRow - 24;  // on the wall, beyond the radius from the crease
    // The blurred limit is looser because averaging mixes lighter neighbouring rows into the dark
    // one.
    EXPECT_LT(darkestNear(targets.raw, creaseRow), 0.75);
    EXPECT_LT(darkestNear(targets.blurred, creaseRow), 0.85);
    EXPECT_GT(rowMean(targets.raw, openRow), 0.97);
    EXPECT_GT(rowMean(targets.blurred, openRow), 0.97);
    EXPECT_LT(rowMean(targets.raw, creaseRow - 3), rowMean(targets.raw, creaseRow - 10))
        << "occlusion fades with the distance from the crease";
}

// Draws the G-buffer that the blur weighs its window by, then fills the raw target by hand: the
// SSAO pass's clear of 1.0 with a rectangle from the top-left corner cleared to full occlusion,
// so the blur sees a sharp step.
class BlurPassTest : public DeferredRenderSystemTest {
protected:
    static constexpr uint32_t EDGE_X = EXTENT.width / 2;
    static constexpr uint32_t EDGE_Y = EXTENT.height / 2;

    // Uses the real SSAO pass but draws nothing in it, so the target goes through the pass's own
    // begin and end. vkCmdClearAttachments is only valid inside a render pass, hence its place
    // between the two calls.
    void recordStep(VkCommandBuffer commandBuffer, VkExtent2D occluded) const {
        frame_->system().beginSsaoPass(commandBuffer);
        VkClearAttachment clear{};
        clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        clear.colorAttachment = 0;
        clear.clearValue.color = {{0.0f, 0.0f, 0.0f, 0.0f}};
        const VkClearRect rect{{{0, 0}, occluded}, 0, 1};
        vkCmdClearAttachments(commandBuffer, 1, &clear, 1, &rect);
        frame_->system().endPass(commandBuffer);
    }

    // Keeps the order of a frame: the blur reads both the G-buffer and the raw target, so both are
    // recorded ahead of it. By default the dark rectangle is the top-left quarter, which gives one
    // vertical and one horizontal edge.
    void blurStep(VkExtent2D occluded = {EDGE_X, EDGE_Y}) const {
        VkCommandBuffer commandBuffer = device().beginOneTimeCommands();
        frame_->recordGeometryPass(commandBuffer, objects_, camera_);
        recordStep(commandBuffer, occluded);
        frame_->system().beginBlurPass(commandBuffer);
        frame_->system().renderBlur(commandBuffer, camera_);
        frame_->system().endPass(commandBuffer);
        device().submitOneTimeCommands(commandBuffer);
    }

    // The blur takes its weights from the G-buffer, so a patch of background could alter the
    // averages for a reason the test is not about.
    void expectCoveredEverywhere(const DeferredImages& targets) const {
        ASSERT_TRUE(std::all_of(targets.gbuffer.begin(), targets.gbuffer.end(),
                                [](const GTexel& t) { return t.position.w == 1.0f; }))
            << "the surface should fill the whole target";
    }
};

struct SurfaceCase {
    const char* name;
    TransformComponent transform;
};

void PrintTo(const SurfaceCase& surface, std::ostream* out) { *out << surface.name; }

class ContinuousSurfaceBlurTest : public BlurPassTest, public ::testing::WithParamInterface<SurfaceCase> {};

// However steeply a surface recedes, it is one surface: the blur must average its whole window,
// or the interleaved kernel would leave its pattern behind.
TEST_P(ContinuousSurfaceBlurTest, AveragesTheFullFourByFourBoxAcrossAStep) {
    addObject(loadModel("square.obj", SQUARE_OBJ), GetParam().transform);
    blurStep();
    const DeferredImages targets = readTargets();
    expectCoveredEverywhere(targets);
    saveOcclusion(targets, std::string{"deferred_blur_step_"} + GetParam().name);

    // The box spans offsets -2..1: one, two and three of its four columns (rows) lie past the edge.
    const std::array<int, 6> ramp{0, 64, 128, 191, 255, 255};
    // Row and column 10 lie deep inside the dark quarter, so each scan crosses just one edge and
    // its window varies along one axis only.
    const uint32_t row = 10;
    const uint32_t column = 10;
    for (uint32_t i = 0; i < ramp.size(); ++i) {
        EXPECT_NEAR(targets.blurredAt(EDGE_X - 2 + i, row), ramp[i], 1) << "across the vertical edge, x offset " << i;
        EXPECT_NEAR(targets.blurredAt(column, EDGE_Y - 2 + i), ramp[i], 1)
            << "across the horizontal edge, y offset " << i;
    }
    // Reads past the border clamp to the edge texel instead of wrapping to the far side.
    EXPECT_EQ(targets.blurredAt(0, row), 0);
    EXPECT_EQ(targets.blurredAt(column, 0), 0);
    // The window of column 95 reaches column 96. Wrapped round, that would read the dark column 0
    // and give 191; clamped, it stays 255.
    EXPECT_EQ(targets.blurredAt(EXTENT.width - 1, row), 255);
    EXPECT_EQ(targets.blurredAt(EXTENT.width - 1, EXTENT.height - 1), 255);
    EXPECT_EQ(targets.blurredAt(0, EXTENT.height - 1), 255);
}

// Scales are large enough for each plane to fill the picture. The turned wall's depth changes many
// times over from one side to the other, so a depth difference between neighbours is no sign of a
// silhouette there. The last plane stops 0.6 radians short of level, which keeps a horizon out of
// view.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, ContinuousSurfaceBlurTest,
    ::testing::Values(SurfaceCase{"FacingWall", placed({0.0f, 0.0f, 5.0f}, {}, {20.0f, 20.0f, 1.0f})},
                      SurfaceCase{"WallTurnedFiftyDegrees",
                                  placed({0.0f, 0.0f, 5.0f}, {0.0f, 0.9f, 0.0f}, {80.0f, 20.0f, 1.0f})},
                      SurfaceCase{"FloorBelowALoweredGaze",
                                  placed({0.0f, 1.0f, 10.0f}, {HALF_PI - 0.6f, 0.0f, 0.0f}, {40.0f, 40.0f, 1.0f})}),
    [](const ::testing::TestParamInfo<SurfaceCase>& param) { return std::string{param.param.name}; });

// A near wall whose right edge (view x = 0) projects onto the boundary between the two middle
// columns, in front of a far wall, with the raw occlusion dark exactly over the near wall: a box
// would spread the step over four columns, the blur must keep each side to itself.
TEST_F(BlurPassTest, KeepsOcclusionOnItsOwnSideOfASilhouette) {
    const auto square = loadModel("square.obj", SQUARE_OBJ);
    addObject(square, placed({-2.0f, 0.0f, 2.0f}, {}, {2.0f, 2.0f, 1.0f}));
    addObject(square, placed({0.0f, 0.0f, 8.0f}, {}, {20.0f, 20.0f, 1.0f}));
    // Darkens the full height, so the only step is the vertical one on the silhouette and all
    // tested rows, borders included, expect the same values.
    blurStep({EDGE_X, EXTENT.height});
    const DeferredImages targets = readTargets();
    expectCoveredEverywhere(targets);
    saveOcclusion(targets, "deferred_blur_silhouette");

    for (const uint32_t row : {0u, 10u, EDGE_Y, EXTENT.height - 1}) {
        // Confirms that the depth jump falls exactly between columns 47 and 48, where the
        // occlusion step is; otherwise the bytes below would test something else.
        ASSERT_LT(targets.texel(EDGE_X - 1, row).position.z, 2.5f) << "near wall left of the edge, row " << row;
        ASSERT_GT(targets.texel(EDGE_X, row).position.z, 7.5f) << "far wall right of the edge, row " << row;
        // Three columns on either side take in each window that can straddle the edge. A plain box
        // would give 64, 128 and 191 at columns 47, 48 and 49.
        for (uint32_t x = EDGE_X - 3; x < EDGE_X + 3; ++x) {
            EXPECT_EQ(targets.blurredAt(x, row), x < EDGE_X ? 0 : 255) << "at " << x << "," << row;
        }
    }
}

TEST_F(BlurPassTest, WithSsaoOffTheBlurredTargetIsClearedToOne) {
    addObject(loadModel("square.obj", SQUARE_OBJ), placed({0.0f, 0.0f, 5.0f}, {}, {20.0f, 20.0f, 1.0f}));
    blurStep();
    ASSERT_EQ(readOcclusion().blurredAt(0, 0), 0) << "the step should have darkened the target first";

    // Begins and ends the blur pass with no draw in between, so whatever reaches the target comes
    // from the pass's clear. The dark texel asserted above proves that the 255s are new and not
    // left from before.
    VkCommandBuffer commandBuffer = device().beginOneTimeCommands();
    frame_->system().beginBlurPass(commandBuffer);
    frame_->system().endPass(commandBuffer);
    device().submitOneTimeCommands(commandBuffer);

    const DeferredImages targets = readOcclusion();
    EXPECT_TRUE(std::all_of(targets.blurred.begin(), targets.blurred.end(), [](uint8_t v) { return v == 255; }));
    EXPECT_EQ(targets.rawAt(0, 0), 0) << "the raw target is left as it was";
}

// The first frame fills the target with a surface, so the zeros found after the second can only
// come from that frame's own clears.
TEST_F(DeferredRenderSystemTest, EmptySceneClearsTheGBufferAndLeavesNoOcclusion) {
    addObject(loadModel("square.obj", SQUARE_OBJ), placed({0.0f, 0.0f, 2.0f}, {}, {4.0f, 4.0f, 1.0f}));
    renderFrame();
    ASSERT_EQ(readTargets().texel(EXTENT.width / 2, EXTENT.height / 2).position.w, 1.0f);

    // Drops the last reference to the model; render() has already waited for its commands, so the
    // GPU no longer uses the buffers.
    objects_.clear();
    renderFrame();
    const DeferredImages targets = readTargets();
    EXPECT_TRUE(std::all_of(targets.gbuffer.begin(), targets.gbuffer.end(), [](const GTexel& t) {
        return t.position == glm::vec4{0.0f} && t.normal == glm::vec4{0.0f};
    }));
    EXPECT_TRUE(std::all_of(targets.raw.begin(), targets.raw.end(), [](uint8_t v) { return v == 255; }));
    EXPECT_TRUE(std::all_of(targets.blurred.begin(), targets.blurred.end(), [](uint8_t v) { return v == 255; }));
}

}  // namespace
}  // namespace glk::test
