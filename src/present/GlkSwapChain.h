#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <type_traits>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/FrameSlots.h"
#include "gpu/GlkDevice.h"

namespace glk {

struct ParticleComputeParams;

// Non-owning reference to whatever records the particle dispatch. It is made and called on
// every frame, so it must not allocate the way a std::function with captured state would;
// the referenced callable must outlive the call it is handed to.
class ComputeRecorder {
public:
    template <typename Callable>
    requires(!std::is_same_v<std::remove_cv_t<Callable>, ComputeRecorder> &&
             std::is_invocable_v<Callable&, VkCommandBuffer, VkPipelineLayout, VkPipeline, uint64_t, uint64_t>)
        ComputeRecorder(Callable& callable)  // NOLINT: implicit on purpose, like a function reference
        : context_{const_cast<void*>(static_cast<const void*>(&callable))}, call_{&invoke<Callable>} {}

    void operator()(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkPipeline pipeline, uint64_t count,
                    uint64_t frameSlot) const {
        call_(context_, commandBuffer, layout, pipeline, count, frameSlot);
    }

private:
    using Call = void (*)(void*, VkCommandBuffer, VkPipelineLayout, VkPipeline, uint64_t, uint64_t);

    template <typename Callable>
    static void invoke(void* context, VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkPipeline pipeline,
                       uint64_t count, uint64_t frameSlot) {
        (*static_cast<Callable*>(context))(commandBuffer, layout, pipeline, count, frameSlot);
    }

    void* context_;
    Call call_;
};

// Everything tied to the window's presentable images (swapchain, colour views, one depth
// buffer per image, the presentation render pass and framebuffers) plus all per-frame
// synchronisation, including the compute-to-graphics hand-off of the particle simulation.
// A changed surface means a new object; nothing here is rebuilt in place.
class GlkSwapChain {
public:
    static constexpr uint64_t FRAMES_IN_FLIGHT = FRAME_SLOTS;

    GlkSwapChain(GlkDevice& device, VkExtent2D windowExtent);
    GlkSwapChain(GlkDevice& device, VkExtent2D windowExtent, std::shared_ptr<GlkSwapChain> previous);

    GlkSwapChain(const GlkSwapChain&) = delete;
    GlkSwapChain& operator=(const GlkSwapChain&) = delete;

    VkRenderPass renderPass() const { return renderPass_.get(); }
    VkFramebuffer framebuffer(uint32_t imageIndex) const { return framebuffers_[imageIndex].get(); }
    VkImage image(uint32_t imageIndex) const { return images_[imageIndex]; }
    VkExtent2D extent() const { return extent_; }
    VkFormat imageFormat() const { return imageFormat_; }
    VkFormat depthFormat() const { return depthFormat_; }
    uint32_t imageCount() const { return static_cast<uint32_t>(images_.size()); }
    uint64_t currentFrame() const { return currentFrame_; }
    float aspectRatio() const { return static_cast<float>(extent_.width) / static_cast<float>(extent_.height); }
    VkFence inFlight(uint64_t slot) const { return frames_[slot].inFlight.get(); }
    VkFence computeInFlight(uint64_t slot) const { return frames_[slot].computeInFlight.get(); }

    bool formatsMatch(const GlkSwapChain& other) const {
        return other.depthFormat_ == depthFormat_ && other.imageFormat_ == imageFormat_;
    }

    VkFormat pickDepthFormat() const;

    // Frame operations; acquisition and presentation results are returned, not thrown.
    VkResult acquireImage(uint32_t* imageIndex);
    VkResult submitFrame(const VkCommandBuffer* commandBuffer, const uint32_t* imageIndex, bool computeSubmitted);
    void submitCompute(const std::vector<VkCommandBuffer>& commandBuffers, const std::vector<void*>& mapped,
                       ComputeRecorder recorder, VkPipelineLayout layout, VkPipeline pipeline, uint64_t count,
                       const ParticleComputeParams* params);
    void drawFrameVertexBuffer(VkCommandBuffer commandBuffer, const std::vector<VkBuffer>& buffers,
                               uint32_t vertexCount) const;

    // The surface-dependent choices, kept free of Vulkan calls.
    static VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);
    static VkPresentModeKHR choosePresentMode(const std::vector<VkPresentModeKHR>& modes, std::ostream& out);
    static VkExtent2D chooseExtent(const VkSurfaceCapabilitiesKHR& capabilities, VkExtent2D windowExtent);
    static uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities);
    static VkImageUsageFlags chooseImageUsage(VkImageUsageFlags supported);

private:
    // Synchronisation of one frame slot, destroyed in the order compute-finished and
    // image-available semaphores, frame fence, compute fence.
    struct FrameSync {
        Owned<VkFence> computeInFlight;
        Owned<VkFence> inFlight;
        Owned<VkSemaphore> imageAvailable;
        Owned<VkSemaphore> computeFinished;
    };
    // One depth buffer per presentable image; its view goes before the image.
    struct DepthTarget {
        GpuImage image;
        Owned<VkImageView> view;
    };

    void build();
    void waitForFence(VkFence fence) const;
    void buildSwapchain();
    void buildImageViews();
    void buildRenderPass();
    void buildDepthResources();
    void buildFramebuffers();
    void buildSyncObjects();

    VkFormat imageFormat_ = VK_FORMAT_UNDEFINED;
    VkFormat depthFormat_ = VK_FORMAT_UNDEFINED;
    VkExtent2D extent_{};
    GlkDevice& device_;
    VkExtent2D windowExtent_;
    std::shared_ptr<GlkSwapChain> previous_;
    std::vector<VkImage> images_;
    std::vector<VkFence> imageFences_;
    // Handles are destroyed in reverse: colour views, swapchain, depth buffers, framebuffers,
    // render pass, per-slot synchronisation, the per-image render-finished semaphores.
    std::vector<Owned<VkSemaphore>> renderFinished_;
    std::vector<FrameSync> frames_;
    Owned<VkRenderPass> renderPass_;
    std::vector<Owned<VkFramebuffer>> framebuffers_;
    std::vector<DepthTarget> depthTargets_;
    Owned<VkSwapchainKHR> swapchain_;
    std::vector<Owned<VkImageView>> imageViews_;
    uint64_t currentFrame_ = 0;
};

}  // namespace glk
