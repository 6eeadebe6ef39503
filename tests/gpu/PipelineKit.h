#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <vulkan/vulkan.h>

#include "GpuFixture.h"
#include "gpu/GlkDevice.h"
#include "pipeline/GlkDescriptor.h"
#include "pipeline/GlkPipeline.h"

// The Vulkan objects the pipeline and descriptor tests build around the objects under test: render passes and layouts
// shaped like the program's, plus images to draw into and read back.
namespace glk::test {

// One subpass over the given colour attachments (left in SHADER_READ_ONLY_OPTIMAL) and an
// optional depth attachment (kept and left in DEPTH_STENCIL_READ_ONLY_OPTIMAL for later passes
// to sample if depthReadAfter), with dependencies so that consecutive passes in one command
// buffer may read what the previous one wrote.
Owned<VkRenderPass> makeRenderPass(const GlkDevice& device, const std::vector<VkFormat>& colorFormats,
                                   VkFormat depthFormat = VK_FORMAT_UNDEFINED, bool depthReadAfter = false);

Owned<VkPipelineLayout> makePipelineLayout(const GlkDevice& device, const std::vector<VkDescriptorSetLayout>& sets,
                                           const std::vector<VkPushConstantRange>& pushRanges);

// Binding i has type types[i], count 1.
Owned<VkDescriptorSetLayout> makeSetLayout(const GlkDevice& device, const std::vector<VkDescriptorType>& types,
                                           VkShaderStageFlags stages);

Owned<VkSampler> makeNearestSampler(const GlkDevice& device);

Owned<VkFramebuffer> makeFramebuffer(const GlkDevice& device, VkRenderPass renderPass,
                                     const std::vector<VkImageView>& views, VkExtent2D extent);

// A 2D device-local image with one view; usable as attachment and sampled image, colour images
// also as copy source and destination.
class TestImage {
public:
    TestImage(const GlkDevice& device, VkFormat format, VkExtent2D extent,
              VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT);

    VkImage image() const { return image_.image(); }
    VkImageView view() const { return view_.get(); }
    VkExtent2D extent() const { return extent_; }

    // Clears the whole image to one colour and leaves it in SHADER_READ_ONLY_OPTIMAL.
    void fill(VkClearColorValue color) const;
    // Tightly packed texels of an image in SHADER_READ_ONLY_OPTIMAL.
    std::vector<uint8_t> read(uint32_t bytesPerTexel) const;

private:
    const GlkDevice& device_;
    VkExtent2D extent_;
    GpuImage image_;
    Owned<VkImageView> view_;
};

// Begins the pass over the whole extent and sets the dynamic viewport and scissor.
void beginPass(VkCommandBuffer commandBuffer, VkRenderPass renderPass, VkFramebuffer framebuffer, VkExtent2D extent,
               const std::vector<VkClearValue>& clears);

// Submits on the compute queue and waits for it; the buffer must already be recorded.
void submitAndWait(const GlkDevice& device, VkCommandBuffer commandBuffer);

float halfToFloat(uint16_t half);

// Render passes and layouts shaped like the program's five pipelines (attachment formats,
// descriptor sets, push ranges), and builders that configure each pipeline the way its
// render system does.
class ProgramPipelines {
public:
    static constexpr VkFormat GBUFFER_FORMAT = VK_FORMAT_R16G16B16A16_SFLOAT;
    static constexpr VkFormat OCCLUSION_FORMAT = VK_FORMAT_R8_UNORM;
    static constexpr VkFormat PRESENT_FORMAT = VK_FORMAT_R8G8B8A8_UNORM;
    static constexpr VkFormat DEPTH_FORMAT = VK_FORMAT_D32_SFLOAT;

    explicit ProgramPipelines(GlkDevice& device);

    std::unique_ptr<GlkPipeline> geometry() const;
    std::unique_ptr<GlkPipeline> ssao() const;
    std::unique_ptr<GlkPipeline> blur() const;
    std::unique_ptr<GlkPipeline> triangle() const;
    std::unique_ptr<GlkPipeline> particles() const;

    GlkDevice& device;
    GlkDescriptor descriptors;
    Owned<VkRenderPass> gbufferPass;
    Owned<VkRenderPass> occlusionPass;
    Owned<VkRenderPass> presentPass;
    Owned<VkDescriptorSetLayout> ssaoSetLayout;
    Owned<VkDescriptorSetLayout> blurSetLayout;
    Owned<VkPipelineLayout> geometryLayout;
    Owned<VkPipelineLayout> ssaoLayout;
    Owned<VkPipelineLayout> blurLayout;
    Owned<VkPipelineLayout> triangleLayout;
    Owned<VkPipelineLayout> particleLayout;

private:
    std::unique_ptr<GlkPipeline> fullScreen(const char* fragPath, VkPipelineLayout layout) const;
};

// A GPU test with the program's pipelines and their layouts built for it.
class ProgramPipelineTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        kit_ = std::make_unique<ProgramPipelines>(device());
    }
    void TearDown() override {
        kit_.reset();
        GpuTest::TearDown();
    }

    ProgramPipelines& kit() { return *kit_; }

private:
    std::unique_ptr<ProgramPipelines> kit_;
};

}  // namespace glk::test
