/*
 * Checks the descriptor object by what shaders see through it. After a look at the initial
 * handles, MainSetDraw draws one triangle through the main set, and the pixel's hue tells which
 * texture array element or binding was sampled. ComputeSetTest then runs the particle compute
 * pipeline over two buffers and finds out from their contents which one a slot read, which it
 * wrote and whose parameters it used. In both parts the set has to be written before the commands
 * that use it are recorded.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GpuFixture.h"
#include "PipelineKit.h"
#include "assets/ForwardPushConstants.h"
#include "assets/Vertex.h"
#include "pipeline/Particle.h"
#include "scene/GlkCamera.h"

namespace glk::test {
namespace {

using DescriptorTest = ProgramPipelineTest;

// The compute sets need buffers that do not exist yet, so the list stays empty until
// allocateComputeSets is called. The capacity of 255 is what the full and overlong lists in the
// texture test are built around.
TEST_F(DescriptorTest, StartsWithBothLayoutsTheMainSetAndNoComputeSets) {
    const GlkDescriptor& descriptors = kit().descriptors;
    EXPECT_NE(descriptors.setLayout(), VK_NULL_HANDLE);
    EXPECT_NE(descriptors.computeSetLayout(), VK_NULL_HANDLE);
    EXPECT_NE(descriptors.descriptorPool(), VK_NULL_HANDLE);
    EXPECT_NE(descriptors.descriptorSet(), VK_NULL_HANDLE);
    EXPECT_TRUE(descriptors.computeSets().empty());
    EXPECT_EQ(GlkDescriptor::textureCapacity, 255u);
}

// ------------------------------------------------------------------ main set, seen by a draw

// The forward object pipeline drawing one triangle over the whole target through the main set.
class MainSetDraw {
public:
    // Members are initialised in declaration order, and the framebuffer needs the views of color_
    // and depth_, so those two must stay declared before it. The kit is held by reference and has
    // to outlive this object.
    static constexpr VkExtent2D EXTENT{8, 8};

    explicit MainSetDraw(ProgramPipelines& kit)
        : kit_{kit},
          pipeline_{kit.triangle()},
          color_{kit.device, ProgramPipelines::PRESENT_FORMAT, EXTENT},
          depth_{kit.device, ProgramPipelines::DEPTH_FORMAT, EXTENT, VK_IMAGE_ASPECT_DEPTH_BIT},
          framebuffer_{makeFramebuffer(kit.device, kit.presentPass.get(), {color_.view(), depth_.view()}, EXTENT)},
          vertices_{kit.device, 3 * sizeof(Vertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, coveringTriangle().data()} {}

    // Returns the RGBA8 pixel at the centre of the target.
    std::vector<uint8_t> draw(const ForwardPushConstants& push) {
        VkClearValue clears[2]{};
        // Depth is cleared to the far end so the triangle is not hidden; the zeroed first entry
        // leaves the colour target black, which no expected shade accepts.
        clears[1].depthStencil = {1.0f, 0};
        VkCommandBuffer commandBuffer = kit_.device.beginOneTimeCommands();
        beginPass(commandBuffer, kit_.presentPass.get(), framebuffer_.get(), EXTENT, {clears[0], clears[1]});
        pipeline_->bind(commandBuffer);
        const VkDescriptorSet set = kit_.descriptors.descriptorSet();
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, kit_.triangleLayout.get(), 0, 1, &set,
                                0, nullptr);
        // Vulkan requires the stage flags to name all stages of the layout's push constant range
        // that the update touches, so both are given even if a field serves only one of them.
        vkCmdPushConstants(commandBuffer, kit_.triangleLayout.get(),
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push), &push);
        const VkBuffer buffer = vertices_.buffer();
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &offset);
        vkCmdDraw(commandBuffer, 3, 1, 0, 0);
        vkCmdEndRenderPass(commandBuffer);
        kit_.device.submitOneTimeCommands(commandBuffer);
        const auto pixels = color_.read(4);
        // Byte offset of pixel (4, 4): (4 * 8 + 4) * 4 = 144, with four bytes to a pixel.
        const size_t centre = (EXTENT.height / 2 * EXTENT.width + EXTENT.width / 2) * 4;
        return {pixels.begin() + centre, pixels.begin() + centre + 4};
    }

private:
    // The long side runs along x + y = 20, far outside the view, which is less than one unit from
    // the axis at depth 2. The constructor passes data() of the returned temporary, which lives
    // only until vertices_ has been built.
    static std::vector<Vertex> coveringTriangle() {
        std::vector<Vertex> vertices(3);
        // In front of a camera at the origin looking along +z, covering its whole view.
        const glm::vec3 corners[3] = {{-10.0f, -10.0f, 2.0f}, {30.0f, -10.0f, 2.0f}, {-10.0f, 30.0f, 2.0f}};
        for (int i = 0; i < 3; ++i) {
            vertices[i].position = corners[i];
            vertices[i].normal = {0.0f, 0.0f, -1.0f};
            vertices[i].uv = glm::vec2(corners[i]) * 0.05f;  // one-texel images: any uv gives their colour
            vertices[i].tangent = {1.0f, 0.0f, 0.0f};
        }
        return vertices;
    }

    ProgramPipelines& kit_;
    std::unique_ptr<GlkPipeline> pipeline_;
    TestImage color_;
    TestImage depth_;
    Owned<VkFramebuffer> framebuffer_;
    HostBuffer vertices_;
};

// The first three values double as channel indices in expectShade, so their order must match RGB
// and Grey must stay behind them.
enum class Shade { Red, Green, Blue, Grey };

const char* shadeName(Shade shade) {
    switch (shade) {
        case Shade::Red:
            return "red";
        case Shade::Green:
            return "green";
        case Shade::Blue:
            return "blue";
        case Shade::Grey:
            return "grey";
    }
    return "?";
}

// Judges hue, not brightness, as ambient light alone leaves the colours dim. Grey means three
// equal channels above zero, so an untouched black pixel fails.
void expectShade(const std::vector<uint8_t>& pixel, Shade shade) {
    SCOPED_TRACE(std::string{"expected "} + shadeName(shade) + ", got " + std::to_string(pixel[0]) + " " +
                 std::to_string(pixel[1]) + " " + std::to_string(pixel[2]));
    if (shade == Shade::Grey) {
        EXPECT_GT(pixel[0], 0);
        EXPECT_EQ(pixel[0], pixel[1]);
        EXPECT_EQ(pixel[1], pixel[2]);
        return;
    }
    const int strong = static_cast<int>(shade);
    for (int c = 0; c < 3; ++c) {
        if (c == strong) {
            EXPECT_GT(pixel[c], 10);
        } else {
            // The strongest channel must lead by more than 10. The sum is computed as int, so a
            // channel of 250 gives 260 and does not wrap.
            EXPECT_LT(pixel[c] + 10, pixel[strong]) << "channel " << c;
        }
    }
}

TEST_F(DescriptorTest, TextureArrayHoldsTheListInOrderUpToItsCapacity) {
    TestImage red{device(), VK_FORMAT_R8G8B8A8_UNORM, {1, 1}};
    TestImage green{device(), VK_FORMAT_R8G8B8A8_UNORM, {1, 1}};
    TestImage blue{device(), VK_FORMAT_R8G8B8A8_UNORM, {1, 1}};
    red.fill({{1.0f, 0.0f, 0.0f, 1.0f}});
    green.fill({{0.0f, 1.0f, 0.0f, 1.0f}});
    blue.fill({{0.0f, 0.0f, 1.0f, 1.0f}});
    TestImage occlusion{device(), ProgramPipelines::OCCLUSION_FORMAT, {8, 8}};
    occlusion.fill({{0.5f, 0.0f, 0.0f, 0.0f}});
    const Owned<VkSampler> occlusionSampler = makeNearestSampler(device());
    // The entries carry no sampler: it sits in the set as a descriptor of its own, and these
    // entries supply only image views.
    auto info = [](const TestImage& image) {
        return VkDescriptorImageInfo{VK_NULL_HANDLE, image.view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    };
    // Builds red up to blueAt, blue there and green after it: list(3, 1) is red, blue, green. An
    // index off by one therefore changes the hue. A blueAt outside the list leaves it all red.
    auto list = [&](size_t count, size_t blueAt) {
        std::vector<VkDescriptorImageInfo> infos(count, info(red));
        for (size_t k = blueAt + 1; k < count; ++k) {
            infos[k] = info(green);
        }
        if (blueAt < count) {
            infos[blueAt] = info(blue);
        }
        return infos;
    };

    struct Case {
        const char* name;
        std::vector<VkDescriptorImageInfo> textures;
        uint32_t textureIndex;
        uint32_t textureFlags;
        int32_t debugMode;
        Shade expected;
        std::string message;
    };
    // list(300, 254) puts blue in the last place that fits and green in the 45 after it, so
    // keeping the wrong 255 entries would show green. In the occlusion case textureIndex 1 is
    // blue, so a grey pixel proves that the array was not what got shown.
    const Case cases[] = {
        {"no textures: only the sampler is written", {}, 0, 0, 0, Shade::Grey, ""},
        {"element k is entry k", list(3, 1), 2, 10, 0, Shade::Green, ""},
        {"first entry", list(3, 1), 0, 10, 0, Shade::Red, ""},
        {"full array, last element", list(255, 254), 254, 10, 0, Shade::Blue, ""},
        {"too many: the first 255 are bound", list(300, 254), 254, 10, 0, Shade::Blue,
         "too many textures: 300 given, only the first 255 are bound\n"},
        {"occlusion view reads binding 2", list(3, 1), 1, 10, 1, Shade::Grey, ""},
    };
    GlkCamera camera;
    camera.setPerspective(0.87266463f, 1.0f, 0.1f, 100.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh main set each time, so nothing written by an earlier case can show through.
        ProgramPipelines kitForCase{device()};
        kitForCase.descriptors.writeOcclusionImage(
            {occlusionSampler.get(), occlusion.view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
        ::testing::internal::CaptureStderr();
        // The capture encloses this call alone, so the exact comparison also proves that lists
        // within the capacity print nothing.
        kitForCase.descriptors.bindTextures(c.textures);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);

        MainSetDraw draw{kitForCase};
        ForwardPushConstants push;
        push.lightColor = glm::vec4{0.0f};  // ambient only: the pixel is the albedo's hue
        push.screenSize = {8.0f, 8.0f};
        push.mvp = camera.projection;
        push.textureIndex = c.textureIndex;
        push.textureFlags = c.textureFlags;
        push.debugMode = c.debugMode;
        expectShade(draw.draw(push), c.expected);
    }
}

// ------------------------------------------------------------------ compute sets, seen by a dispatch

// Each slot's parameter buffer carries its own time step, so the distance a particle travels
// tells which of the two the dispatch read.
constexpr float SLOT_STEPS[2] = {0.01f, 0.05f};

// Long-lived particles spread along x, all heading up (-y), already in the simulation's
// steady state (nothing about to run out).
std::vector<Particle> startingParticles(uint32_t count) {
    std::vector<Particle> particles(count);
    for (uint32_t i = 0; i < count; ++i) {
        particles[i].position = {0.001f * static_cast<float>(i), 0.5f, -0.25f, 0.0f};
        particles[i].scalars = {0.05f, 0.0f, 0.0f, 0.0f};
        particles[i].counters = {1000000, 0, 1, 1000000};
        particles[i].direction = {0.0f, -1.0f, 0.0f, 0.0f};
    }
    return particles;
}

// Distance moved and the drop in counters.x; both should be larger in the slot with the longer
// time step.
struct Step {
    float travelled = 0.0f;
    int32_t aged = 0;
};

// What one dispatch did to particle i, which it must have derived from its input.
Step stepOf(const Particle& before, const Particle& after, uint32_t index) {
    SCOPED_TRACE("particle " + std::to_string(index));
    EXPECT_EQ(after.counters.w, before.counters.w) << "the full life is kept";
    const glm::vec3 moved = glm::vec3(after.position) - glm::vec3(before.position);
    EXPECT_LT(moved.y, 0.0f) << "heads along its direction";
    // The limit is a hundredth of the spacing between particles, so swapped neighbours fail here
    // although both move straight up.
    EXPECT_LT(std::abs(moved.x) + std::abs(moved.z), 1e-5f) << "and nowhere else";
    return {glm::length(moved), before.counters.x - after.counters.x};
}

// Two particle buffers and two parameter buffers wired into the compute sets of a fresh
// descriptor object, and the real particle compute pipeline.
class ComputeSetTest : public DescriptorTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // The sets refer to these buffers by handle, so the buffers are created first and stay alive
    // for the whole test. Storage is device-local and cannot be filled directly; the transfer
    // usages are there for upload() and download().
    void SetUp() override {
        DescriptorTest::SetUp();
        count_ = GetParam();
        size_ = VkDeviceSize{count_} * sizeof(Particle);
        pipeline_ = kit().particles();
        const VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                                         VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        for (uint32_t slot = 0; slot < 2; ++slot) {
            storage_[slot] = device().makeBuffer(size_, usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
            const ParticleComputeParams params{SLOT_STEPS[slot], {0.0f, 0.0f, 0.0f}, 0.6f};
            uniform_[slot] =
                std::make_unique<HostBuffer>(device(), sizeof(params), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, &params);
        }
        kit().descriptors.allocateComputeSets({uniform_[0]->buffer(), uniform_[1]->buffer()},
                                              sizeof(ParticleComputeParams),
                                              {storage_[0].buffer(), storage_[1].buffer()}, size_);
    }
    // The pipeline and buffers belong to this derived fixture and would otherwise be destroyed
    // only after the base TearDown, so they are released by hand before it.
    void TearDown() override {
        pipeline_.reset();
        for (uint32_t slot = 0; slot < 2; ++slot) {
            storage_[slot] = {};
            uniform_[slot].reset();
        }
        DescriptorTest::TearDown();
    }

    // bytes must point to at least size_ bytes. The staging buffer is destroyed on return, so the
    // copy has to be complete by then.
    void upload(uint32_t slot, const void* bytes) {
        HostBuffer source{device(), size_, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, bytes};
        device().copyBufferToBuffer(source.buffer(), storage_[slot].buffer(), size_);
    }

    std::vector<uint8_t> download(uint32_t slot) { return readBuffer(device(), storage_[slot].buffer(), size_); }

    // Passes the slot number as the frame index. The command buffer may be freed only once the GPU
    // has finished with it, hence the wait in front.
    void dispatch(uint64_t frameIndex) {
        VkCommandBuffer commandBuffer = device().allocateComputeCommandBuffers(1)[0];
        kit().descriptors.recordComputeDispatch(commandBuffer, pipeline_->computeLayout(), pipeline_->computePipeline(),
                                                count_, frameIndex);
        submitAndWait(device(), commandBuffer);
        vkFreeCommandBuffers(device().logicalDevice(), device().commandPool(), 1, &commandBuffer);
    }

    uint32_t count_ = 0;
    VkDeviceSize size_ = 0;

private:
    std::unique_ptr<GlkPipeline> pipeline_;
    GpuBuffer storage_[2];
    std::unique_ptr<HostBuffer> uniform_[2];
};

// For slot 0, buffer 1 gets the particles and buffer 0 the byte pattern; slot 1 swaps the roles.
// Both buffers are refilled each round, so nothing from the first dispatch can pass for a result
// of the second.
TEST_P(ComputeSetTest, SlotReadsTheOtherBufferAndWritesItsOwnInWholeWorkgroups) {
    ASSERT_EQ(kit().descriptors.computeSets().size(), 2u);
    EXPECT_NE(kit().descriptors.computeSets()[0], kit().descriptors.computeSets()[1]);
    // Integer division rounds down to whole workgroups of 256: 1000 gives 768, 512 stays 512, and
    // 255 and 1 give 0.
    const uint32_t simulated = count_ / 256 * 256;
    const std::vector<Particle> before = startingParticles(count_);
    // Every particle the dispatch leaves alone keeps this byte pattern.
    const std::vector<uint8_t> pattern(size_, 0xC5);

    Step firstStep[2];
    for (uint32_t slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE("frame slot " + std::to_string(slot));
        const uint32_t other = 1 - slot;
        upload(other, before.data());
        upload(slot, pattern.data());
        dispatch(slot);

        const auto input = download(other);
        EXPECT_EQ(std::memcmp(input.data(), before.data(), size_), 0) << "the other slot is only read";
        const auto written = download(slot);
        std::vector<Particle> after(count_);
        std::memcpy(after.data(), written.data(), size_);
        // Stops at the first bad particle, because stepOf only records failures and would
        // otherwise repeat the same message hundreds of times.
        for (uint32_t i = 0; i < simulated && !HasFailure(); ++i) {
            const Step step = stepOf(before[i], after[i], i);
            if (i == 0) {
                firstStep[slot] = step;
            }
        }
        for (uint32_t i = simulated; i < count_; ++i) {
            ASSERT_EQ(std::memcmp(written.data() + i * sizeof(Particle), pattern.data(), sizeof(Particle)), 0)
                << "particle " << i << " lies beyond the last whole workgroup and must stay untouched";
        }
    }
    // With no whole workgroup, firstStep was never filled and there is nothing to compare.
    if (simulated > 0) {
        // Slot 1's parameters hold the longer time step.
        EXPECT_GT(firstStep[0].travelled, 0.0f);
        // The time steps differ by a factor of five; asking for only double leaves room for speed
        // changes within the step, yet still fails if both slots read the same parameters.
        EXPECT_GT(firstStep[1].travelled, firstStep[0].travelled * 2.0f);
        EXPECT_GT(firstStep[1].aged, firstStep[0].aged);
    }
}

// Covers three full workgroups with 232 particles left over, an exact multiple, one particle short
// of a workgroup, and the smallest count. In the last two nothing may be written at all.
INSTANTIATE_TEST_SUITE_P(ParticleCounts, ComputeSetTest, ::testing::Values(1000u, 512u, 255u, 1u),
                         [](const ::testing::TestParamInfo<uint32_t>& param) {
                             return "count" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace glk::test
