/*
 * Checks the shader pipelines on a real device, first by building them and then by drawing with
 * them. The early tests build pipelines through the shared kit, provoke missing shader files and
 * record a bind. The last test draws a chain: a square goes into position, normal and depth
 * images, the SSAO pass samples those into an occlusion image, and the blur pass samples that into
 * a final one. DeferredTargets owns the images and framebuffers, DeferredSets points descriptors
 * at them, and the test reads the images back once the single command buffer has been submitted.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "GpuFixture.h"
#include "PipelineKit.h"
#include "assets/Vertex.h"
#include "scene/GlkCamera.h"

namespace glk::test {
namespace {

using PipelineTest = ProgramPipelineTest;

// One loop covers graphics-only and compute programs; the compute flag of a case decides whether
// the compute handles and storage buffers must be present or absent.
TEST_F(PipelineTest, BuildsEveryProgramPipelineAgainstItsInterface) {
    struct Case {
        const char* name;
        // std::function can hold a pointer to a member function and takes the object as its first
        // argument, so c.build(kit()) calls the named method on the kit.
        std::function<std::unique_ptr<GlkPipeline>(const ProgramPipelines&)> build;
        bool compute;
    };
    const Case cases[] = {
        {"geometry", &ProgramPipelines::geometry, false},  {"ssao", &ProgramPipelines::ssao, false},
        {"blur", &ProgramPipelines::blur, false},          {"triangle", &ProgramPipelines::triangle, false},
        {"particles", &ProgramPipelines::particles, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is static and shared by the whole run, so it is sampled before each build
        // and compared afterwards; comparing with 0 would blame this case for earlier messages.
        const auto messagesBefore = GlkDevice::validationMessageCount();
        const std::unique_ptr<GlkPipeline> pipeline = c.build(kit());
        EXPECT_NE(pipeline->graphicsPipeline(), VK_NULL_HANDLE);
        // Comparing two booleans checks both directions: a missing compute pipeline fails for
        // particles, and an unexpected one fails for the others.
        EXPECT_EQ(pipeline->computePipeline() != VK_NULL_HANDLE, c.compute);
        EXPECT_EQ(pipeline->computeLayout() != VK_NULL_HANDLE, c.compute);
        // The particle system hands its buffers over later.
        const std::vector<VkBuffer> expectedBuffers(c.compute ? 2 : 0, VK_NULL_HANDLE);
        // The particle case expects two null handles, the other cases an empty list, so the number
        // of slots is checked as well as their content.
        EXPECT_EQ(pipeline->storageBuffers(), expectedBuffers);
        EXPECT_EQ(GlkDevice::validationMessageCount(), messagesBefore) << "shader interface mismatch";
    }
}

// The first three cases have one missing file each. The fourth has both the vertex and the compute
// file missing and expects the vertex path, which pins down the reading order and not just the
// message.
TEST_F(PipelineTest, MissingShaderFileIsReportedByItsPathInReadingOrder) {
    struct Case {
        const char* name;
        const char* vert;
        const char* frag;
        const char* comp;  // nullptr: graphics-only variant
        std::string expected;
    };
    const Case cases[] = {
        {"vertex", "shaders/missing.vert.spv", "shaders/triangle.frag.spv", nullptr,
         "failed to open file: shaders/missing.vert.spv"},
        {"fragment", "shaders/triangle.vert.spv", "shaders/missing.frag.spv", nullptr,
         "failed to open file: shaders/missing.frag.spv"},
        {"compute, after the graphics pipeline", "shaders/particles.vert.spv", "shaders/particles.frag.spv",
         "shaders/missing.comp.spv", "failed to open file: shaders/missing.comp.spv"},
        {"vertex before compute", "shaders/missing.vert.spv", "shaders/particles.frag.spv", "shaders/missing.comp.spv",
         "failed to open file: shaders/missing.vert.spv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineConfigInfo config{};
        GlkPipeline::fillDefaultConfig(config, c.comp != nullptr);
        config.renderPass = kit().presentPass.get();
        try {
            if (c.comp == nullptr) {
                config.pipelineLayout = kit().triangleLayout.get();
                // The pipeline is a local of this block, so if construction does succeed it is
                // destroyed before the failure below is recorded.
                GlkPipeline pipeline{device(), c.vert, c.frag, config};
            } else {
                config.pipelineLayout = kit().particleLayout.get();
                GlkPipeline pipeline{device(), c.vert, c.frag, c.comp, config, {kit().descriptors.computeSetLayout()}};
            }
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "construction succeeded";
        } catch (const std::runtime_error& error) {
            // The whole message is compared, so a changed prefix fails as surely as a wrong path.
            // An exception of a type not derived from std::runtime_error is not caught here and
            // fails the test through the framework.
            EXPECT_EQ(std::string{error.what()}, c.expected);
        }
    }
}

TEST_F(PipelineTest, PipelineIsReplaceableAndBindsIntoACommandBuffer) {
    std::unique_ptr<GlkPipeline> pipeline = kit().triangle();
    // The new pipeline is built before the assignment destroys the old one, so both exist for a
    // moment. The old one may go at once because no command buffer has used it.
    pipeline = kit().triangle();  // the render systems replace pipelines this way
    VkCommandBuffer commandBuffer = device().beginOneTimeCommands();
    // Vulkan allows a pipeline to be bound outside a render pass, so none is begun here.
    pipeline->bind(commandBuffer);
    device().submitOneTimeCommands(commandBuffer);
}

// ------------------------------------------------------------------ the deferred chain drawn

struct DeferredTargets {
    // Shared by every target but the noise tile, and by the render areas and texel lookups of the
    // test; changing it also affects the noise scale and the texel coordinates used there.
    static constexpr VkExtent2D EXTENT{16, 16};

    explicit DeferredTargets(const ProgramPipelines& kit)
        : position{kit.device, ProgramPipelines::GBUFFER_FORMAT, EXTENT},
          normal{kit.device, ProgramPipelines::GBUFFER_FORMAT, EXTENT},
          depth{kit.device, ProgramPipelines::DEPTH_FORMAT, EXTENT, VK_IMAGE_ASPECT_DEPTH_BIT},
          noise{kit.device, VK_FORMAT_R32G32B32A32_SFLOAT, {4, 4}},
          occlusion{kit.device, ProgramPipelines::OCCLUSION_FORMAT, EXTENT},
          blurred{kit.device, ProgramPipelines::OCCLUSION_FORMAT, EXTENT},
          gbufferFramebuffer{makeFramebuffer(kit.device, kit.gbufferPass.get(),
                                             {position.view(), normal.view(), depth.view()}, EXTENT)},
          occlusionFramebuffer{makeFramebuffer(kit.device, kit.occlusionPass.get(), {occlusion.view()}, EXTENT)},
          blurFramebuffer{makeFramebuffer(kit.device, kit.occlusionPass.get(), {blurred.view()}, EXTENT)},
          sampler{makeNearestSampler(kit.device)} {}

    // Members are initialised in declaration order, whatever the initialiser list says. The images
    // must stay above the framebuffers, which take their views, and are then also destroyed after
    // them.
    TestImage position;
    TestImage normal;
    TestImage depth;
    TestImage noise;
    // Written by the SSAO pass and sampled by the blur pass, which writes to blurred instead,
    // since a pass cannot sample the image it is rendering to here.
    TestImage occlusion;
    TestImage blurred;
    Owned<VkFramebuffer> gbufferFramebuffer;
    Owned<VkFramebuffer> occlusionFramebuffer;
    Owned<VkFramebuffer> blurFramebuffer;
    Owned<VkSampler> sampler;
};

// The SSAO and blur sets, written as the deferred render system writes them.
struct DeferredSets {
    // Allocates both sets in one call and fills them with seven writes. The sets only refer to the
    // views, the sampler and the kernel buffer, so those must outlive the commands that use the
    // sets.
    DeferredSets(const ProgramPipelines& kit, const DeferredTargets& targets, VkBuffer kernel)
        : pool{makePool(kit.device)} {
        const VkDevice device = kit.device.logicalDevice();
        // Sets come back in the order of their layouts, which is why sets[0] is the SSAO set and
        // sets[1] the blur set.
        const VkDescriptorSetLayout layouts[2] = {kit.ssaoSetLayout.get(), kit.blurSetLayout.get()};
        VkDescriptorSetAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        info.descriptorPool = pool.get();
        info.descriptorSetCount = 2;
        info.pSetLayouts = layouts;
        VkDescriptorSet sets[2] = {};
        vkAllocateDescriptorSets(device, &info, sets);
        ssao = sets[0];
        blur = sets[1];

        const VkImageLayout read = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        // The order here only matters to the infos table below, which picks entries by index. Each
        // layout must be the one the image is in when it is sampled, and depth has its own.
        const VkDescriptorImageInfo images[5] = {
            {targets.sampler.get(), targets.position.view(), read},
            {targets.sampler.get(), targets.normal.view(), read},
            {targets.sampler.get(), targets.noise.view(), read},
            {targets.sampler.get(), targets.occlusion.view(), read},
            {targets.sampler.get(), targets.depth.view(), VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL}};
        // The range of 1024 bytes is 64 kernel vectors of 16 bytes each.
        const VkDescriptorBufferInfo kernelInfo{kernel, 0, 1024};
        // SSAO bindings 0-4, then the blur's raw occlusion (0) and G-buffer depth (1).
        const uint32_t bindings[7] = {0, 1, 2, 3, 4, 0, 1};
        // Runs parallel to bindings. Entry 3 is null because that binding is the kernel buffer,
        // and the depth image appears twice because both sets read it.
        const VkDescriptorImageInfo* infos[7] = {&images[0], &images[1], &images[2], nullptr,
                                                 &images[4], &images[3], &images[4]};
        VkWriteDescriptorSet writes[7]{};
        for (uint32_t i = 0; i < 7; ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            // Writes 0 to 4 go to the SSAO set and 5 and 6 to the blur set; for example, i = 5
            // writes the raw occlusion to blur binding 0.
            writes[i].dstSet = i < 5 ? ssao : blur;
            writes[i].dstBinding = bindings[i];
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            writes[i].pImageInfo = infos[i];
        }
        // The loop marked every write as an image. The descriptor type decides which pointer
        // Vulkan reads, so the kernel's write needs both its type and its buffer pointer set.
        writes[3].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        writes[3].pBufferInfo = &kernelInfo;
        vkUpdateDescriptorSets(device, 7, writes, 0, nullptr);
    }

    // Sized exactly for the two sets: four images for SSAO plus two for the blur make six
    // samplers, and the kernel is the one uniform buffer. A new binding needs a larger count here.
    static Owned<VkDescriptorPool> makePool(const GlkDevice& device) {
        const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 6},
                                               {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
        VkDescriptorPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        info.maxSets = 2;
        info.poolSizeCount = 2;
        info.pPoolSizes = sizes;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        vkCreateDescriptorPool(device.logicalDevice(), &info, nullptr, &pool);
        return {device.logicalDevice(), pool, vkDestroyDescriptorPool};
    }

    // Destroying the pool frees both sets, so they are kept as plain handles with no cleanup of
    // their own.
    Owned<VkDescriptorPool> pool;
    VkDescriptorSet ssao = VK_NULL_HANDLE;
    VkDescriptorSet blur = VK_NULL_HANDLE;
};

struct GeometryPush {
    glm::mat4 modelView;
    glm::mat4 projection;
    glm::mat4 normalMatrix;
};

// The members lie at byte offsets 0, 64, 72, 76 and 80, which gives 84 bytes with no padding.
struct SsaoPush {
    glm::mat4 projection;
    glm::vec2 noiseScale;
    float radius;
    float bias;
    int32_t kernelSize;
};
// The push calls below pass 192 and 84 as literals; this stops the build if a struct no longer has
// that size.
static_assert(sizeof(GeometryPush) == 192 && sizeof(SsaoPush) == 84);

// A square facing the camera at view depth 2, covering the middle of the target.
std::vector<Vertex> facingSquare() {
    const float z = 2.0f;
    const float half = 0.4f;
    // Opposite in sign to the value expected on read-back, so a G-buffer that stored the normal
    // unchanged would fail.
    const glm::vec3 normal{0.0f, 0.0f, 1.0f};  // pointing away: the G-buffer turns it to the camera
    const glm::vec3 corners[4] = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
    std::vector<Vertex> vertices;
    // The draw uses no index buffer, so the four corners are expanded into six vertices: two
    // triangles that share the diagonal from 0 to 2.
    for (int index : {0, 1, 2, 0, 2, 3}) {
        Vertex vertex;
        vertex.position = corners[index];
        vertex.normal = normal;
        vertices.push_back(vertex);
    }
    return vertices;
}

TEST_F(PipelineTest, DeferredChainWritesViewSpaceSurfacesAndNoOcclusionOnAFlatWall) {
    const auto geometry = kit().geometry();
    const auto ssao = kit().ssao();
    const auto blur = kit().blur();
    DeferredTargets targets{kit()};
    targets.noise.fill({{1.0f, 0.0f, 0.0f, 0.0f}});

    // A plain hemisphere kernel: samples along the normal and off to its sides.
    std::vector<glm::vec4> kernel(64);
    // The z part is positive throughout, which keeps the samples on the normal's side. Each vector
    // has length 0.707 times scale, and scale runs from 0.1 at i = 0 to about 0.986 at i = 63.
    for (size_t i = 0; i < kernel.size(); ++i) {
        const float angle = static_cast<float>(i) * 0.7f;
        const float scale = 0.1f + 0.9f * static_cast<float>(i) / 64.0f;
        kernel[i] = glm::vec4(std::cos(angle) * 0.5f, std::sin(angle) * 0.5f, 0.5f, 0.0f) * scale;
    }
    HostBuffer kernelBuffer{device(), 1024, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kernel.data()};
    DeferredSets sets{kit(), targets, kernelBuffer.buffer()};
    const std::vector<Vertex> square = facingSquare();
    HostBuffer vertices{device(), square.size() * sizeof(Vertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, square.data()};

    GlkCamera camera;
    camera.setPerspective(0.87266463f, 1.0f, 0.1f, 100.0f);
    // With an identity model-view matrix the square's coordinates are already view space, so its z
    // of 2 can be compared directly with the stored position.
    GeometryPush geometryPush{glm::mat4{1.0f}, camera.projection, glm::mat4{1.0f}};
    // The noise scale of 4 is the 16-texel target divided by the 4-texel noise tile, and 64 is the
    // size of the kernel above.
    SsaoPush ssaoPush{camera.projection, glm::vec2{4.0f}, 0.5f, 0.025f, 64};
    const VkExtent2D extent = DeferredTargets::EXTENT;
    VkClearValue zero{};
    VkClearValue farDepth{};
    farDepth.depthStencil = {1.0f, 0};

    VkCommandBuffer commandBuffer = device().beginOneTimeCommands();
    // Clear values follow the framebuffer's attachment order: position, normal, depth. A zero
    // position leaves w at 0, which marks a texel as uncovered.
    beginPass(commandBuffer, kit().gbufferPass.get(), targets.gbufferFramebuffer.get(), extent, {zero, zero, farDepth});
    geometry->bind(commandBuffer);
    vkCmdPushConstants(commandBuffer, kit().geometryLayout.get(), VK_SHADER_STAGE_VERTEX_BIT, 0, 192, &geometryPush);
    const VkBuffer vertexBuffer = vertices.buffer();
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
    vkCmdDraw(commandBuffer, static_cast<uint32_t>(square.size()), 1, 0, 0);
    vkCmdEndRenderPass(commandBuffer);

    // Both full-screen passes draw three vertices with no vertex buffer bound; their targets
    // are cleared to 0 here so that any texel the triangle misses shows.
    beginPass(commandBuffer, kit().occlusionPass.get(), targets.occlusionFramebuffer.get(), extent, {zero});
    ssao->bind(commandBuffer);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, kit().ssaoLayout.get(), 0, 1, &sets.ssao, 0,
                            nullptr);
    vkCmdPushConstants(commandBuffer, kit().ssaoLayout.get(), VK_SHADER_STAGE_FRAGMENT_BIT, 0, 84, &ssaoPush);
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
    vkCmdEndRenderPass(commandBuffer);

    beginPass(commandBuffer, kit().occlusionPass.get(), targets.blurFramebuffer.get(), extent, {zero});
    blur->bind(commandBuffer);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, kit().blurLayout.get(), 0, 1, &sets.blur, 0,
                            nullptr);
    // glm indexes by column and then row. Where clip w equals view z, depth is [2][2] + [3][2] /
    // z, which approaches [2][2] as z grows.
    const float depthAtInfinity = camera.projection[2][2];
    vkCmdPushConstants(commandBuffer, kit().blurLayout.get(), VK_SHADER_STAGE_FRAGMENT_BIT, 0, 4, &depthAtInfinity);
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
    vkCmdEndRenderPass(commandBuffer);
    device().submitOneTimeCommands(commandBuffer);

    const auto position = targets.position.read(8);
    const auto normal = targets.normal.read(8);
    auto texel = [&](const std::vector<uint8_t>& bytes, uint32_t x, uint32_t y) {
        // Eight bytes per texel are four half floats. Texel (8, 8) starts at byte (8 * 16 + 8) * 8
        // = 1088; memcpy avoids reading the bytes through a pointer of another type.
        uint16_t halves[4];
        std::memcpy(halves, bytes.data() + (y * extent.width + x) * 8, 8);
        return glm::vec4(halfToFloat(halves[0]), halfToFloat(halves[1]), halfToFloat(halves[2]),
                         halfToFloat(halves[3]));
    };
    const glm::vec4 centre = texel(position, 8, 8);
    EXPECT_EQ(centre.w, 1.0f) << "covered texels are marked";
    EXPECT_NEAR(centre.z, 2.0f, 0.01f) << "view-space depth of the square";
    // The centre of texel 8 lies half a texel beside the middle of a 16-texel row, so x is close
    // to 0 but not exactly 0.
    EXPECT_LT(std::abs(centre.x), 0.1f);
    const glm::vec4 centreNormal = texel(normal, 8, 8);
    EXPECT_NEAR(centreNormal.z, -1.0f, 0.01f) << "the stored normal faces the camera";
    EXPECT_EQ(texel(position, 0, 0).w, 0.0f) << "uncovered texels keep the clear";

    // Nothing stands in front of a flat wall, and empty space is never occluded: every texel
    // of both targets is written, the full-screen triangle covering the whole target.
    const auto occlusion = targets.occlusion.read(1);
    const auto blurred = targets.blurred.read(1);
    for (size_t i = 0; i < occlusion.size(); ++i) {
        // 250 of 255 is about 0.98, which leaves room for small rounding losses. ASSERT stops at
        // the first bad texel instead of reporting up to 256 of them.
        ASSERT_GE(occlusion[i], 250) << "raw occlusion at texel " << i;
        ASSERT_GE(blurred[i], 250) << "blurred occlusion at texel " << i;
    }
}

}  // namespace
}  // namespace glk::test
