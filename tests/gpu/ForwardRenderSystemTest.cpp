#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "FixtureFiles.h"
#include "GpuFixture.h"
#include "ImageFile.h"
#include "assets/GlkModel.h"
#include "core/VkCheck.h"
#include "pipeline/GlkDescriptor.h"
#include "present/GlkSwapChain.h"
#include "render/ForwardRenderSystem.h"
#include "render/OffscreenTargets.h"
#include "render/ParticleSystem.h"
#include "scene/GlkCamera.h"
#include "scene/GlkGameObject.h"
#include "scene/SceneLights.h"

namespace glk::test {
namespace {

constexpr VkFormat COLOR_FORMAT = VK_FORMAT_B8G8R8A8_SRGB;  // what the swap chain picks here
constexpr VkExtent2D TARGET_EXTENT{64, 64};

VkFormat depthFormat(const GlkDevice& device) {
    return device.selectSupportedFormat(
        {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT}, VK_IMAGE_TILING_OPTIMAL,
        VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

// The presentation pass's attachments (sRGB colour, depth, both cleared), rendered into images
// that can be read back: compatible with the pass the forward pipelines are built for.
class OffscreenTarget {
public:
    explicit OffscreenTarget(const GlkDevice& device) : device_{device} {
        const VkFormat depth = depthFormat(device);
        colorImage_ = device.makeImage(
            GlkDevice::imageInfo2D(COLOR_FORMAT, TARGET_EXTENT,
                                   VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT),
            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        colorView_ =
            device.makeImageView(colorImage_.image(), COLOR_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT, "test colour view");
        depthImage_ =
            device.makeImage(GlkDevice::imageInfo2D(depth, TARGET_EXTENT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT),
                             VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        depthView_ = device.makeImageView(depthImage_.image(), depth, VK_IMAGE_ASPECT_DEPTH_BIT, "test depth view");
        createRenderPass(depth);
        createFramebuffer();
    }

    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    VkRenderPass renderPass() const { return renderPass_.get(); }

    void begin(VkCommandBuffer commandBuffer) const {
        VkClearValue clears[2]{};
        clears[0].color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        clears[1].depthStencil = {1.0f, 0};
        VkRenderPassBeginInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        info.renderPass = renderPass_.get();
        info.framebuffer = framebuffer_.get();
        info.renderArea = {{0, 0}, TARGET_EXTENT};
        info.clearValueCount = 2;
        info.pClearValues = clears;
        vkCmdBeginRenderPass(commandBuffer, &info, VK_SUBPASS_CONTENTS_INLINE);
        const VkViewport viewport{0.0f, 0.0f, float(TARGET_EXTENT.width), float(TARGET_EXTENT.height), 0.0f, 1.0f};
        const VkRect2D scissor{{0, 0}, TARGET_EXTENT};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
    }

    // Rows top to bottom, RGB.
    PixelImage read() const {
        const auto bgra = readImage(device_, colorImage_.image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                    TARGET_EXTENT.width, TARGET_EXTENT.height, 4);
        PixelImage image{TARGET_EXTENT.width, TARGET_EXTENT.height, 3, {}};
        for (size_t i = 0; i < bgra.size(); i += 4) {
            image.pixels.insert(image.pixels.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
        }
        return image;
    }

private:
    void createRenderPass(VkFormat depth) {
        VkAttachmentDescription attachments[2]{};
        attachments[0].format = COLOR_FORMAT;
        attachments[0].finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        attachments[1].format = depth;
        attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        for (auto& attachment : attachments) {
            attachment.samples = VK_SAMPLE_COUNT_1_BIT;
            attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        }
        const VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        const VkAttachmentReference depthRef{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &colorRef;
        subpass.pDepthStencilAttachment = &depthRef;
        VkSubpassDependency dependencies[2]{};
        dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        dependencies[0].dstSubpass = 0;
        dependencies[0].srcStageMask =
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
        dependencies[0].dstStageMask = dependencies[0].srcStageMask;
        dependencies[0].dstAccessMask =
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        dependencies[1].srcSubpass = 0;
        dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
        dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        dependencies[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
        dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        dependencies[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        VkRenderPassCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.attachmentCount = 2;
        info.pAttachments = attachments;
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        info.dependencyCount = 2;
        info.pDependencies = dependencies;
        renderPass_ = device_.create(info, "test render pass");
    }

    void createFramebuffer() {
        const VkImageView views[2] = {colorView_.get(), depthView_.get()};
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = renderPass_.get();
        info.attachmentCount = 2;
        info.pAttachments = views;
        info.width = TARGET_EXTENT.width;
        info.height = TARGET_EXTENT.height;
        info.layers = 1;
        framebuffer_ = device_.create(info, "test framebuffer");
    }

    const GlkDevice& device_;
    GpuImage colorImage_;
    Owned<VkImageView> colorView_;
    GpuImage depthImage_;
    Owned<VkImageView> depthView_;
    Owned<VkRenderPass> renderPass_;
    Owned<VkFramebuffer> framebuffer_;
};

// A single-channel image standing in for the blurred occlusion, filled with one value.
class OcclusionImage {
public:
    OcclusionImage(const GlkDevice& device, float value) : device_{device} {
        image_ = device.makeImage(GlkDevice::imageInfo2D(VK_FORMAT_R8_UNORM, TARGET_EXTENT,
                                                         VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT),
                                  VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        view_ = device.makeImageView(image_.image(), VK_FORMAT_R8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT, "occlusion view");
        sampler_ = makeBaseLevelSampler(device, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST,
                                        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, "occlusion sampler");
        fill(value);
    }

    OcclusionImage(const OcclusionImage&) = delete;
    OcclusionImage& operator=(const OcclusionImage&) = delete;

    VkDescriptorImageInfo info() const {
        return {sampler_.get(), view_.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }

private:
    void fill(float value) {
        VkCommandBuffer commandBuffer = device_.beginOneTimeCommands();
        barrier(commandBuffer, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                VK_ACCESS_TRANSFER_WRITE_BIT);
        const VkClearColorValue color{{value, value, value, value}};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(commandBuffer, image_.image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
        barrier(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
        device_.submitOneTimeCommands(commandBuffer);
    }

    void barrier(VkCommandBuffer commandBuffer, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                 VkAccessFlags dstAccess) const {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image_.image();
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        barrier.srcAccessMask = srcAccess;
        barrier.dstAccessMask = dstAccess;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
                             0, nullptr, 0, nullptr, 1, &barrier);
    }

    const GlkDevice& device_;
    GpuImage image_;
    Owned<VkImageView> view_;
    Owned<VkSampler> sampler_;
};

// ------------------------------------------------------------------ construction

using ForwardRenderSystemBuildTest = GpuTest;

TEST_F(ForwardRenderSystemBuildTest, BuildsForThePresentationPassWithEmptyParticleSlots) {
    GlkSwapChain swapChain{device(), TARGET_EXTENT};
    GlkDescriptor descriptors{device()};
    SceneLights lights;

    ForwardRenderSystem system{device(), swapChain.renderPass(), descriptors, lights};

    EXPECT_NE(system.triangleLayout(), VK_NULL_HANDLE);
    EXPECT_NE(system.particleLayout(), VK_NULL_HANDLE);
    EXPECT_NE(system.trianglePipeline().graphicsPipeline(), VK_NULL_HANDLE);
    EXPECT_EQ(system.trianglePipeline().computePipeline(), VK_NULL_HANDLE);
    EXPECT_NE(system.particlePipeline().graphicsPipeline(), VK_NULL_HANDLE);
    EXPECT_NE(system.particlePipeline().computePipeline(), VK_NULL_HANDLE);
    EXPECT_NE(system.particlePipeline().computeLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(system.particlePipeline().storageBuffers(), (std::vector<VkBuffer>{VK_NULL_HANDLE, VK_NULL_HANDLE}));
    ASSERT_EQ(system.particleParamBuffers().size(), 2u);
    ASSERT_EQ(system.particleParamMapped().size(), 2u);
    EXPECT_NE(system.particleParamMapped()[0], nullptr);
    EXPECT_NE(system.particleParamMapped()[1], nullptr);
    EXPECT_NE(system.particleParamMapped()[0], system.particleParamMapped()[1]);
}

// ------------------------------------------------------------------ particle simulation

// Frame times exact in binary, so the shader's tick counts (0.1 ms each) are exact too. A frame
// longer than the longest step (0.125 s) advances the particles by that step only.
constexpr float SHORT_FRAME = 0.0625f;
constexpr float LONG_FRAME = 2.0f;
constexpr float MAX_STEP = 0.125f;
constexpr float FACTOR = 0.6f;
const glm::vec3 EMITTER{1.3f, -0.2f, -1.8f};

// One simulation step for frame slot `slot`, recorded as the frame loop does and waited for.
void simulate(const GlkDevice& device, ForwardRenderSystem& system, GlkDescriptor& descriptors,
              VkCommandBuffer commandBuffer, uint32_t count, uint32_t slot, float seconds, glm::vec3 emitter) {
    const ParticleComputeParams params{seconds, {emitter.x, emitter.y, emitter.z}, FACTOR};
    std::memcpy(system.particleParamMapped()[slot], &params, sizeof(params));
    vkResetCommandBuffer(commandBuffer, 0);
    descriptors.recordComputeDispatch(commandBuffer, system.particlePipeline().computeLayout(),
                                      system.particlePipeline().computePipeline(), count, slot);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    vkCheck(vkQueueSubmit(device.computeQueue(), 1, &submit, VK_NULL_HANDLE), "test compute submission");
    vkCheck(vkQueueWaitIdle(device.computeQueue()), "test compute wait");
}

std::vector<Particle> readParticles(const GlkDevice& device, VkBuffer buffer, uint32_t count) {
    const auto bytes = readBuffer(device, buffer, VkDeviceSize{count} * sizeof(Particle));
    std::vector<Particle> particles(count);
    std::memcpy(particles.data(), bytes.data(), bytes.size());
    return particles;
}

// After a step a position is relative to the emitter (the point pipeline adds the emitter's
// translation when drawing); the initial cloud is in world space.
void expectStep(const Particle& before, const Particle& after, float seconds, uint32_t index) {
    SCOPED_TRACE("particle " + std::to_string(index));
    EXPECT_EQ(after.scalars, before.scalars);
    EXPECT_EQ(after.direction, before.direction);
    EXPECT_EQ(after.counters.w, before.counters.w);
    EXPECT_EQ(after.counters.z, 1);
    const glm::vec3 start = glm::vec3(before.position) - (before.counters.z == 0 ? EMITTER : glm::vec3{0.0f});
    const float step = std::min(seconds, MAX_STEP);
    const auto ticks = static_cast<int32_t>(step * 10000.0f);
    if (before.counters.x > ticks) {
        EXPECT_EQ(after.counters.x, before.counters.x - ticks);
        EXPECT_EQ(after.counters.y, before.counters.y);
        // Up along the direction; the sideways part turns inwards as the particle ages.
        const float speed = (0.35f + 5.0f * before.scalars.x) * FACTOR;
        const float age = 1.0f - float(after.counters.x) / float(after.counters.w);
        const float sideways = 1.0f - 2.0f * age;
        const glm::vec3 velocity = glm::vec3(before.direction) * glm::vec3{sideways, 1.0f, sideways} * speed;
        const glm::vec3 expected = start + velocity * step;
        EXPECT_LT(glm::length(glm::vec3(after.position) - expected), 1e-5f);
    } else {
        // Spent: back at the emitter with its full life.
        EXPECT_EQ(after.counters.x, before.counters.w);
        EXPECT_EQ(after.counters.y, before.counters.y + 1);
        EXPECT_LE(glm::length(glm::vec3(after.position)), 0.01f + 1e-6f);
    }
}

class ParticleComputeTest : public GpuTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ParticleComputeTest, SlotsAlternateLivesRunDownAndSpentParticlesReturnToTheEmitter) {
    const uint32_t count = GetParam();
    const uint32_t simulated = count / 256 * 256;
    OffscreenTarget target{device()};
    GlkDescriptor descriptors{device()};
    SceneLights lights;
    ForwardRenderSystem system{device(), target.renderPass(), descriptors, lights};
    ParticleSystem particles{device(), count, glm::vec4{EMITTER, 0.0f}, 777};
    system.uploadParticles(particles);
    system.createParticleDescriptorSets(VkDeviceSize{count} * sizeof(Particle));
    const auto commandBuffers = device().allocateComputeCommandBuffers(2);
    const auto& slots = system.particlePipeline().storageBuffers();

    std::vector<Particle> latest = particles.particles();
    std::vector<Particle> other = latest;
    uint32_t respawned = 0;
    for (uint32_t frame = 0; frame < 10 && !HasFailure(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const uint32_t slot = frame % 2;
        const float seconds = frame == 4 ? LONG_FRAME : SHORT_FRAME;
        simulate(device(), system, descriptors, commandBuffers[slot], count, slot, seconds, EMITTER);

        const auto written = readParticles(device(), slots[slot], count);
        // The slot read from is left as it was.
        const auto source = readParticles(device(), slots[1 - slot], count);
        EXPECT_EQ(std::memcmp(source.data(), latest.data(), count * sizeof(Particle)), 0);
        for (uint32_t i = 0; i < simulated; ++i) {
            expectStep(latest[i], written[i], seconds, i);
            respawned += written[i].counters.y != latest[i].counters.y ? 1 : 0;
        }
        // Beyond the last whole work group nothing is written: the slot keeps its old contents.
        for (uint32_t i = simulated; i < count; ++i) {
            EXPECT_EQ(std::memcmp(&written[i], &other[i], sizeof(Particle)), 0) << "particle " << i;
        }
        other = latest;
        latest = written;
    }
    // Lives of 300 to 29999 ticks and 6875 ticks in all: a good share ran out at least once.
    EXPECT_GT(respawned, simulated / 10);
}

INSTANTIATE_TEST_SUITE_P(Counts, ParticleComputeTest, ::testing::Values(1024u, 1000u));

// ------------------------------------------------------------------ object pass

constexpr uint8_t ALBEDO[3] = {220, 150, 90};
// Tangent-space normal tilted towards +u: (0.6, 0, 0.8) as the file stores it.
constexpr uint8_t TILTED_NORMAL[3] = {204, 128, 230};

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float linearToSrgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

glm::vec3 pixel(const PixelImage& image, uint32_t x, uint32_t y) {
    const uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

void expectPixel(const PixelImage& image, uint32_t x, uint32_t y, glm::vec3 expected, float tolerance = 2.0f) {
    const glm::vec3 actual = pixel(image, x, y);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c << " at (" << x << ", " << y << ")";
    }
}

// The quad's corners as the file places them, with the texture coordinates it gives them.
// The import mirrors z only, so in the z = 0 plane they stay where the file puts them.
struct FileCorner {
    glm::vec3 position;
    glm::vec2 uv;
};
constexpr FileCorner QUAD_CORNERS[4] = {
    {{-1.0f, -1.0f, 0.0f}, {0.0f, 0.0f}},
    {{1.0f, -1.0f, 0.0f}, {1.0f, 0.0f}},
    {{1.0f, 1.0f, 0.0f}, {1.0f, 1.0f}},
    {{-1.0f, 1.0f, 0.0f}, {0.0f, 1.0f}},
};

void expectQuadCorners(const GlkMesh& mesh) {
    for (const FileCorner& corner : QUAD_CORNERS) {
        const bool found = std::any_of(mesh.vertices().begin(), mesh.vertices().end(), [&](const Vertex& vertex) {
            return glm::length(vertex.position - corner.position) < 1e-6f;
        });
        EXPECT_TRUE(found) << "no vertex at " << corner.position.x << ", " << corner.position.y;
    }
}

// Writes a unit quad in the z = 0 plane of the file (texture u along +x), with an optional
// material of a solid diffuse colour, an optional normal map and an optional specular map,
// into its own folder.
std::string writeQuad(const TempDir& dir, const std::string& name, const uint8_t* diffuse, const uint8_t* normal,
                      const uint8_t* specular = nullptr) {
    const auto folder = dir.path() / name;
    std::filesystem::create_directories(folder);
    std::string obj;
    std::string mtl = "newmtl surface\n";
    const auto solid = [](const uint8_t* rgb) {
        std::vector<uint8_t> samples;
        for (int i = 0; i < 16; ++i) {
            samples.insert(samples.end(), rgb, rgb + 3);
        }
        return samples;
    };
    if (diffuse != nullptr) {
        writePng8(folder / "albedo.png", 4, 4, 3, solid(diffuse));
        mtl += "map_Kd albedo.png\n";
    }
    if (normal != nullptr) {
        writePng8(folder / "normal.png", 4, 4, 3, solid(normal));
        mtl += "norm normal.png\n";
    }
    if (specular != nullptr) {
        writePng8(folder / "specular.png", 4, 4, 3, solid(specular));
        mtl += "map_Ks specular.png\n";
    }
    if (diffuse != nullptr || normal != nullptr || specular != nullptr) {
        writeTextFile(folder / "quad.mtl", mtl);
        obj += "mtllib quad.mtl\nusemtl surface\n";
    }
    obj +=
        "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "vn 0 0 1\n"
        "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
    writeTextFile(folder / "quad.obj", obj);
    return (folder / "quad.obj").string();
}

// Quads in front of a camera at the origin looking along +z, lit (without scene lights) by
// the record's default light at the origin, over an occlusion image of 0.5.
class ForwardObjectPassTest : public GpuTest {
protected:
    ForwardObjectPassTest()
        : target_{device()},
          descriptors_{device()},
          occlusion_{device(), OCCLUSION},
          system_{device(), target_.renderPass(), descriptors_, lights_} {
        camera_.setPerspective(0.87266463f, 1.0f, 0.1f, 100.0f);
        camera_.setViewFromEuler(glm::vec3{0.0f}, glm::vec3{0.0f});
        descriptors_.writeOcclusionImage(occlusion_.info());
    }

    std::shared_ptr<GlkModel> loadQuad(const std::string& name, const uint8_t* diffuse, const uint8_t* normal,
                                       const uint8_t* specular = nullptr) {
        return loadModel(writeQuad(dir_, name, diffuse, normal, specular));
    }

    std::shared_ptr<GlkModel> loadModel(const std::string& path) {
        auto model = std::make_shared<GlkModel>(device(), path);
        models_.push_back(model);
        return model;
    }

    // Renders each model alone in the debug view and expects the same image within `tolerance`
    // levels per channel at every pixel, with the quad covering the centre.
    void expectSameImages(std::shared_ptr<GlkModel> actual, std::shared_ptr<GlkModel> expected, int32_t debugMode,
                          const std::string& name, float tolerance) {
        SCOPED_TRACE(name + ", debug view " + std::to_string(debugMode));
        const std::string suffix = "_" + std::to_string(debugMode);
        const PixelImage actualImage = render(single(std::move(actual)), debugMode, name + suffix);
        const PixelImage expectedImage = render(single(std::move(expected)), debugMode, name + "_expected" + suffix);
        ASSERT_NE(pixel(expectedImage, CENTRE, CENTRE), glm::vec3{0.0f});
        size_t different = 0;
        for (uint32_t y = 0; y < TARGET_EXTENT.height; ++y) {
            for (uint32_t x = 0; x < TARGET_EXTENT.width; ++x) {
                const glm::vec3 gap = glm::abs(pixel(actualImage, x, y) - pixel(expectedImage, x, y));
                if (std::max({gap.r, gap.g, gap.b}) > tolerance && different++ == 0) {
                    expectPixel(actualImage, x, y, pixel(expectedImage, x, y), tolerance);  // reports the first
                }
            }
        }
        EXPECT_EQ(different, 0u);
    }

    // The array holds every loaded texture at the position of its id, as the shaders expect;
    // the sampler is written even without textures.
    void bindLoadedTextures() {
        std::vector<VkDescriptorImageInfo> infos;
        for (const auto& model : models_) {
            for (const auto& mesh : model->meshes()) {
                for (const auto& texture : mesh->textures()) {
                    const uint32_t id = texture->textureId();
                    ASSERT_LT(id, GlkDescriptor::textureCapacity);
                    if (infos.size() <= id) {
                        infos.resize(id + 1, texture->imageInfo());
                    }
                    infos[id] = texture->imageInfo();
                }
            }
        }
        descriptors_.bindTextures(infos);
    }

    PixelImage render(const std::vector<GlkGameObject>& objects, int32_t debugMode, const std::string& name) {
        bindLoadedTextures();
        VkCommandBuffer commandBuffer = device().beginOneTimeCommands();
        target_.begin(commandBuffer);
        system_.renderGameObjects(commandBuffer, objects, camera_, 0.0f, TARGET_EXTENT, debugMode);
        vkCmdEndRenderPass(commandBuffer);
        device().submitOneTimeCommands(commandBuffer);
        PixelImage image = target_.read();
        saveTestPng(image, "forward_" + name);
        return image;
    }

    static GlkGameObject place(std::shared_ptr<GlkModel> model, glm::vec3 translation, float scale = 1.0f) {
        GlkGameObject object = GlkGameObject::create();
        object.model = std::move(model);
        object.transform.translation = translation;
        object.transform.scale = glm::vec3{scale};
        return object;
    }

    static std::vector<GlkGameObject> single(std::shared_ptr<GlkModel> model) {
        std::vector<GlkGameObject> objects;
        objects.push_back(place(std::move(model), {0.0f, 0.0f, 3.0f}));
        return objects;
    }

    static constexpr float OCCLUSION = 0.5f;
    static constexpr uint32_t CENTRE = 32;

    TempDir dir_;
    OffscreenTarget target_;
    GlkDescriptor descriptors_;
    OcclusionImage occlusion_;
    SceneLights lights_;
    ForwardRenderSystem system_;
    GlkCamera camera_;
    std::vector<std::shared_ptr<GlkModel>> models_;
};

TEST_F(ForwardObjectPassTest, TexturedColourArrivesThroughTheSrgbRoundTrip) {
    const uint8_t white[3] = {255, 255, 255};
    const uint8_t black[3] = {0, 0, 0};
    auto coloured = loadQuad("coloured", ALBEDO, nullptr);
    auto bright = loadQuad("white", white, nullptr);
    auto dark = loadQuad("black", black, nullptr);

    const PixelImage withColour = render(single(coloured), 0, "albedo");
    const PixelImage withWhite = render(single(bright), 0, "white");
    const PixelImage withBlack = render(single(dark), 0, "black");

    // Light and occlusion scale the albedo, the highlight adds to it: (colour - black) over
    // (white - black), in linear terms, leaves the albedo alone.
    const glm::uvec2 samples[] = {{CENTRE, CENTRE}, {24, 40}, {40, 26}};
    for (const glm::uvec2& at : samples) {
        const uint32_t x = at.x;
        const uint32_t y = at.y;
        const glm::vec3 c = pixel(withColour, x, y) / 255.0f;
        const glm::vec3 w = pixel(withWhite, x, y) / 255.0f;
        const glm::vec3 b = pixel(withBlack, x, y) / 255.0f;
        for (int ch = 0; ch < 3; ++ch) {
            const float lit = srgbToLinear(w[ch]) - srgbToLinear(b[ch]);
            ASSERT_GT(lit, 0.3f) << "the quad is hardly lit at (" << x << ", " << y << ")";
            ASSERT_LT(w[ch], 254.0f / 255.0f) << "white saturates at (" << x << ", " << y << ")";
            const float albedo = (srgbToLinear(c[ch]) - srgbToLinear(b[ch])) / lit;
            EXPECT_NEAR(linearToSrgb(albedo) * 255.0f, ALBEDO[ch], 3.0f)
                << "channel " << ch << " at (" << x << ", " << y << ")";
        }
    }
    // Outside the quad the clear colour stays.
    expectPixel(withColour, 1, 1, {0, 0, 0}, 0.0f);
}

TEST_F(ForwardObjectPassTest, DebugViewsShowOcclusionNormalsAndDepth) {
    auto plain = loadQuad("plain", nullptr, nullptr);
    const glm::vec3 normal = plain->meshes().at(0)->vertices().at(0).normal;
    ASSERT_LT(glm::length(normal - glm::vec3{0.0f, 0.0f, -1.0f}), 1e-5f) << "the quad should face the camera";

    const PixelImage occlusionView = render(single(plain), 1, "occlusion_view");
    const PixelImage normalView = render(single(plain), 2, "normal_view");
    const PixelImage depthView = render(single(plain), 3, "depth_view");

    const float grey = std::round(OCCLUSION * 255.0f);
    expectPixel(occlusionView, CENTRE, CENTRE, glm::vec3{grey});
    expectPixel(occlusionView, 20, 44, glm::vec3{grey});
    expectPixel(normalView, CENTRE, CENTRE, (normal * 0.5f + 0.5f) * 255.0f);
    // Three units away on a 20-unit ramp.
    expectPixel(depthView, CENTRE, CENTRE, glm::vec3{3.0f / 20.0f * 255.0f});
    for (const PixelImage* view : {&occlusionView, &normalView, &depthView}) {
        expectPixel(*view, 1, 1, {0, 0, 0}, 0.0f);
    }
}

TEST_F(ForwardObjectPassTest, EachObjectGetsItsOwnTextureWords) {
    auto mapped = loadQuad("mapped", ALBEDO, TILTED_NORMAL);
    auto plain = loadQuad("plain", nullptr, nullptr);
    const Vertex& corner = mapped->meshes().at(0)->vertices().at(0);
    std::vector<GlkGameObject> objects;
    objects.push_back(place(mapped, {-0.7f, 0.0f, 3.0f}, 0.5f));
    objects.push_back(place(plain, {0.7f, 0.0f, 3.0f}, 0.5f));

    const PixelImage normalView = render(objects, 2, "two_objects_normals");

    // Left: the mapped normal leans 0.6 towards the tangent; right: the plain normal.
    const glm::vec3 tilted = 0.6f * corner.tangent + 0.8f * corner.normal;
    const uint32_t left = 16;
    const uint32_t right = 48;
    expectPixel(normalView, left, CENTRE, (tilted * 0.5f + 0.5f) * 255.0f, 3.0f);
    expectPixel(normalView, right, CENTRE, (corner.normal * 0.5f + 0.5f) * 255.0f);
}

// A normal map's red channel tilts the normal along the texture's u, its green channel along
// v (the image's up, where the file's v grows). Tilts along each axis and both are told apart
// in the normals view, so a mirrored bitangent or green channel shows.
TEST_F(ForwardObjectPassTest, NormalMapsTiltAlongBothTextureAxes) {
    const struct {
        const char* name;
        glm::vec3 tangentSpace;
    } cases[] = {
        {"along_u", {0.6f, 0.0f, 0.8f}},
        {"along_v", {0.0f, 0.6f, 0.8f}},
        {"against_u_along_v", {-0.48f, 0.36f, 0.8f}},
        {"along_u_against_v", {0.36f, -0.48f, 0.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t texel[3];
        for (int i = 0; i < 3; ++i) {
            texel[i] = static_cast<uint8_t>(std::lround((c.tangentSpace[i] * 0.5f + 0.5f) * 255.0f));
        }
        auto mapped = loadQuad(std::string{"tilt_"} + c.name, ALBEDO, texel);
        // From the file's quad: the directions in which its u and v grow, and the normal, which
        // faces the camera.
        expectQuadCorners(*mapped->meshes().at(0));
        const glm::vec3 u = glm::normalize(QUAD_CORNERS[1].position - QUAD_CORNERS[0].position);
        const glm::vec3 v = glm::normalize(QUAD_CORNERS[3].position - QUAD_CORNERS[0].position);
        const glm::vec3 normal{0.0f, 0.0f, -1.0f};
        const glm::vec3 expected =
            glm::normalize(c.tangentSpace.x * u + c.tangentSpace.y * v + c.tangentSpace.z * normal);

        const PixelImage normalView = render(single(mapped), 2, std::string{"tilt_"} + c.name);
        expectPixel(normalView, CENTRE, CENTRE, (expected * 0.5f + 0.5f) * 255.0f, 3.0f);
    }
}

// The image file's top left corner is where the file's v = 1 and u = 0 meet, whatever the
// import does to texture coordinates on the way: not upside down, not mirrored.
TEST_F(ForwardObjectPassTest, TexturesKeepTheirCornersWhereTheFileCoordinatesPutThem) {
    // 4 x 4 texels in 2 x 2 blocks: red top left, green top right, blue bottom left, white
    // bottom right, so the middle of each quarter of the quad samples one block unblended.
    const uint8_t blocks[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> samples;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint8_t* colour = blocks[(y / 2) * 2 + x / 2];
            samples.insert(samples.end(), colour, colour + 3);
        }
    }
    const auto folder = dir_.path() / "corners";
    std::filesystem::create_directories(folder);
    writePng8(folder / "corners.png", 4, 4, 3, samples);
    writeTextFile(folder / "quad.mtl", "newmtl surface\nmap_Kd corners.png\n");
    // Same quad as the others: u along the file's +x, v along its +y.
    writeTextFile(folder / "quad.obj",
                  "mtllib quad.mtl\nusemtl surface\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n");
    auto quad = std::make_shared<GlkModel>(device(), (folder / "quad.obj").string());
    models_.push_back(quad);
    const PixelImage image = render(single(quad), 0, "corners");

    // Where each corner of the file's quad lands in the image.
    expectQuadCorners(*quad->meshes().at(0));
    const glm::mat4 toClip = camera_.projection * camera_.view *
                             glm::translate(glm::mat4{1.0f}, glm::vec3{0.0f, 0.0f, 3.0f});
    const auto onScreen = [&](glm::vec3 position) {
        const glm::vec4 clip = toClip * glm::vec4{position, 1.0f};
        return glm::vec2{(clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(TARGET_EXTENT.width),
                         (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(TARGET_EXTENT.height)};
    };
    const glm::vec3 centre{0.0f};
    // Corner i is where block expectedBlock[i] must show: uv (0,0) is the image's bottom left
    // (blue), (1,0) bottom right (white), (1,1) top right (green), (0,1) top left (red).
    const int expectedBlock[4] = {2, 3, 1, 0};
    for (int i = 0; i < 4; ++i) {
        const FileCorner& corner = QUAD_CORNERS[i];
        SCOPED_TRACE("file uv " + std::to_string(corner.uv.x) + ", " + std::to_string(corner.uv.y));
        const glm::vec2 at = onScreen(0.5f * (centre + corner.position));
        const glm::vec3 actual = pixel(image, static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y));
        // The light's white highlight adds to every channel: compare channels with each other.
        const uint8_t* block = blocks[expectedBlock[i]];
        for (int on = 0; on < 3; ++on) {
            for (int off = 0; off < 3; ++off) {
                if (block[on] != 0 && block[off] == 0) {
                    EXPECT_GT(actual[on] - actual[off], 50.0f) << "channels " << on << " over " << off;
                } else if (block[on] != 0 && block[off] != 0) {
                    EXPECT_NEAR(actual[on], actual[off], 25.0f) << "channels " << on << " and " << off;
                }
            }
        }
        EXPECT_GT(std::max({actual.r, actual.g, actual.b}), 100.0f);
    }
}

// A square of half-size 0.5 on a plane tilted away from every axis, written with its vertices
// already multiplied by `scale` and its normal by the inverse scale, as an exporter would
// write the scaled object: what a scaled transform on the unscaled square must look like.
const glm::vec3 TILTED_PLANE_NORMAL = glm::normalize(glm::vec3{0.6f, 0.3f, 0.8f});

std::string writeTiltedSquare(const TempDir& dir, const std::string& name, glm::vec3 scale) {
    const glm::vec3 across = glm::normalize(glm::cross(TILTED_PLANE_NORMAL, glm::vec3{0.0f, 1.0f, 0.0f}));
    const glm::vec3 up = glm::cross(TILTED_PLANE_NORMAL, across);
    const glm::vec3 normal = glm::normalize(TILTED_PLANE_NORMAL / scale);
    std::ostringstream obj;
    for (const glm::vec2 corner : {glm::vec2{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        const glm::vec3 v = scale * (0.5f * corner.x * across + 0.5f * corner.y * up);
        obj << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
    }
    obj << "vn " << normal.x << ' ' << normal.y << ' ' << normal.z << '\n';
    obj << "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";
    const auto path = dir.path() / (name + ".obj");
    writeTextFile(path, obj.str());
    return path.string();
}

TEST_F(ForwardObjectPassTest, NonUniformScaleLightsLikeTheSameShapeModelledAtThatSize) {
    // Lit from the side, so the shading follows the normal's direction closely.
    lights_.add({5.0f, -1.5f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1.0f, 10.0f);
    const glm::vec3 scale{2.0f, 0.5f, 1.0f};
    auto unscaled = std::make_shared<GlkModel>(device(), writeTiltedSquare(dir_, "unit", glm::vec3{1.0f}));
    auto modelled = std::make_shared<GlkModel>(device(), writeTiltedSquare(dir_, "modelled", scale));
    std::vector<GlkGameObject> scaled;
    scaled.push_back(place(unscaled, {0.0f, 0.0f, 3.0f}));
    scaled.back().transform.scale = scale;

    for (const int32_t view : {0, 2}) {
        SCOPED_TRACE("debug view " + std::to_string(view));
        const PixelImage actual = render(scaled, view, "scaled_" + std::to_string(view));
        const PixelImage expected = render(single(modelled), view, "modelled_" + std::to_string(view));
        // Inside the square only: its edges may cover pixels differently by rounding.
        size_t compared = 0;
        size_t different = 0;
        for (uint32_t y = 1; y + 1 < TARGET_EXTENT.height; ++y) {
            for (uint32_t x = 1; x + 1 < TARGET_EXTENT.width; ++x) {
                bool interior = true;
                for (const glm::ivec2 d : {glm::ivec2{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    interior = interior && pixel(expected, x + d.x, y + d.y) != glm::vec3{0.0f};
                }
                if (!interior) {
                    continue;
                }
                ++compared;
                const glm::vec3 gap = glm::abs(pixel(actual, x, y) - pixel(expected, x, y));
                if (std::max({gap.r, gap.g, gap.b}) > 2.0f && different++ == 0) {
                    expectPixel(actual, x, y, pixel(expected, x, y), 2.0f);  // reports the first
                }
            }
        }
        EXPECT_GT(compared, 200u);
        EXPECT_EQ(different, 0u) << "of " << compared << " pixels inside the square";
    }
    // The normal the view shows is the inverse-scaled one (the import mirrors z), turned to the eye.
    const glm::vec3 imported = glm::normalize(TILTED_PLANE_NORMAL / scale) * glm::vec3{1.0f, 1.0f, -1.0f};
    const glm::vec3 facing = imported.z > 0.0f ? -imported : imported;
    expectPixel(render(scaled, 2, "scaled_normal_centre"), CENTRE, CENTRE, (facing * 0.5f + 0.5f) * 255.0f, 3.0f);
}

// Many files store no normals (glTF, STL and PLY often do not), and some store zeros. Their
// faces are drawn flat, shaded exactly as the same faces whose file carries their normals, in
// the lit view as in the normals view: not with a fan of directions, not black.
TEST_F(ForwardObjectPassTest, FacesWithoutUsableNormalsShadeAsTheSameFacesWithStoredNormals) {
    auto stored = loadQuad("stored", nullptr, nullptr);
    const auto folder = dir_.path() / "unusable";
    std::filesystem::create_directories(folder);
    writeTextFile(folder / "none.ply",
                  "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                  "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
                  "-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 3\n");
    writeTextFile(folder / "zero.obj",
                  "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvn 0 0 0\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n");
    for (const char* file : {"none.ply", "zero.obj"}) {
        auto model = loadModel((folder / file).string());
        for (const int32_t view : {0, 2}) {
            expectSameImages(model, stored, view, std::string{"unusable_normals_"} + file, 1.0f);
        }
    }
}

// The colour comes from the diffuse map only. A material whose only map is a normal map draws
// as an untextured surface with that normal map; one whose only map is a specular map draws as
// an untextured surface: neither is painted with its map.
TEST_F(ForwardObjectPassTest, MapsThatGiveNoColourLeaveTheSurfaceUntextured) {
    // The untextured albedo, 0.7 in linear terms, as the nearest sRGB texel (0.7 lies between
    // 217.5 and 218 of 255 once encoded).
    const uint8_t untexturedGrey[3] = {218, 218, 218};
    const uint8_t purple[3] = {128, 128, 255};
    auto normalOnly = loadQuad("normal_only", nullptr, TILTED_NORMAL);
    auto greyWithNormal = loadQuad("grey_with_normal", untexturedGrey, TILTED_NORMAL);
    auto specularOnly = loadQuad("specular_only", nullptr, nullptr, purple);
    auto plain = loadQuad("plain", nullptr, nullptr);
    for (const int32_t view : {0, 2}) {
        expectSameImages(normalOnly, greyWithNormal, view, "normal_map_only", 2.0f);
        expectSameImages(specularOnly, plain, view, "specular_map_only", 0.0f);
    }
}

// Where objects overlap, each pixel shows the nearest surface exactly as that surface looks
// alone, and the farther one shows wherever it is not covered: nothing near is lost to the depth
// laid down before the lit draw, at any slope, in either list order.
TEST_F(ForwardObjectPassTest, NearestSurfaceShowsAsItDoesAloneWhereObjectsOverlap) {
    auto plain = loadQuad("plain", nullptr, nullptr);
    auto backdrop = loadQuad("backdrop", ALBEDO, nullptr);
    auto tilted = std::make_shared<GlkModel>(device(), writeTiltedSquare(dir_, "tilted", glm::vec3{3.2f}));
    const struct {
        const char* name;
        std::shared_ptr<GlkModel> model;
        glm::vec3 at;
    } nearOnes[] = {
        {"facing", plain, {0.2f, 0.0f, 3.0f}},
        // Spans 3.04 to 4.36 in depth: its far corner comes within 0.04 of the backdrop.
        {"tilted", tilted, {0.0f, 0.0f, 3.7f}},
    };
    for (const auto& nearOne : nearOnes) {
        SCOPED_TRACE(nearOne.name);
        // Game objects are move-only: each list is made afresh.
        const auto objects = [&](std::initializer_list<bool> fronts) {
            std::vector<GlkGameObject> list;
            for (const bool isFront : fronts) {
                list.push_back(isFront ? place(nearOne.model, nearOne.at, 0.5f)
                                       : place(backdrop, {0.0f, 0.0f, 4.4f}, 3.0f));
            }
            return list;
        };
        const PixelImage frontAlone = render(objects({true}), 0, std::string{"front_alone_"} + nearOne.name);
        const PixelImage backAlone = render(objects({false}), 0, std::string{"back_alone_"} + nearOne.name);
        for (const bool frontFirst : {true, false}) {
            SCOPED_TRACE(frontFirst ? "front listed first" : "back listed first");
            const PixelImage image =
                render(objects({frontFirst, !frontFirst}), 0, std::string{"overlap_"} + nearOne.name);
            size_t frontPixels = 0;
            size_t wrong = 0;
            for (uint32_t y = 0; y < TARGET_EXTENT.height; ++y) {
                for (uint32_t x = 0; x < TARGET_EXTENT.width; ++x) {
                    const bool covered = pixel(frontAlone, x, y) != glm::vec3{0.0f};
                    frontPixels += covered ? 1 : 0;
                    const glm::vec3 expected = pixel(covered ? frontAlone : backAlone, x, y);
                    if (pixel(image, x, y) != expected && wrong++ == 0) {
                        expectPixel(image, x, y, expected, 0.0f);  // reports the first
                    }
                }
            }
            EXPECT_GT(frontPixels, 300u);
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST_F(ForwardObjectPassTest, FreshParticlesDrawAsRoundWhiteHotPointsAtTheEmitter) {
    // Two units ahead, where a new particle is 24 / 2 = 12 pixels across.
    const glm::vec3 emitter{0.0f, 0.0f, 2.0f};
    ParticleSystem particles{device(), 256, glm::vec4{emitter, 0.0f}, 99};
    system_.uploadParticles(particles);
    system_.createParticleDescriptorSets(VkDeviceSize{particles.particleCount()} * sizeof(Particle));
    const auto commandBuffers = device().allocateComputeCommandBuffers(1);
    // A step of one tick: every particle is still new, its position now relative to the emitter.
    simulate(device(), system_, descriptors_, commandBuffers[0], particles.particleCount(), 0, 1e-4f, emitter);
    // The frame's particle record: only the matrix differs from a fresh record.
    ForwardPushConstants push{};
    push.mvp = camera_.projection * camera_.view * particles.transform().modelMatrix();

    VkCommandBuffer commandBuffer = device().beginOneTimeCommands();
    target_.begin(commandBuffer);
    system_.bindParticlePipeline(commandBuffer);
    vkCmdPushConstants(commandBuffer, system_.particleLayout(),
                       VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push), &push);
    const VkBuffer vertices = system_.particlePipeline().storageBuffers()[0];
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertices, &offset);
    vkCmdDraw(commandBuffer, particles.particleCount(), 1, 0, 0);
    vkCmdEndRenderPass(commandBuffer);
    device().submitOneTimeCommands(commandBuffer);
    const PixelImage image = target_.read();
    saveTestPng(image, "forward_particles");

    // White-hot in the middle (linear (1, 0.92, 0.7) stored as sRGB), darker towards the rim.
    const glm::vec3 hot{1.0f, 0.92f, 0.7f};
    glm::vec3 expected;
    for (int c = 0; c < 3; ++c) {
        expected[c] = std::round(linearToSrgb(hot[c]) * 255.0f);
    }
    expectPixel(image, CENTRE, CENTRE, expected, 4.0f);
    const glm::vec3 rim = pixel(image, CENTRE + 5, CENTRE);
    EXPECT_GT(rim.r, 0.0f);
    EXPECT_LT(rim.r + rim.g + rim.b, expected.r + expected.g + expected.b);
    // Round, not square: inside the disc along the diagonal, outside it in the square's corners.
    for (const glm::ivec2 diagonal : {glm::ivec2{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) {
        const glm::ivec2 inside = glm::ivec2{CENTRE} + diagonal * 3;
        const glm::ivec2 corner = glm::ivec2{CENTRE} + diagonal * 5;
        EXPECT_GT(pixel(image, inside.x, inside.y).r, 0.0f) << inside.x << ", " << inside.y;
        expectPixel(image, corner.x, corner.y, {0, 0, 0}, 0.0f);
    }
    expectPixel(image, CENTRE + 8, CENTRE, {0, 0, 0}, 0.0f);
}

TEST_F(ForwardObjectPassTest, EmptyObjectListLeavesTheClearedTarget) {
    const PixelImage image = render({}, 0, "empty");
    for (uint32_t y = 0; y < TARGET_EXTENT.height; y += 7) {
        for (uint32_t x = 0; x < TARGET_EXTENT.width; x += 7) {
            expectPixel(image, x, y, {0, 0, 0}, 0.0f);
        }
    }
}

}  // namespace
}  // namespace glk::test
