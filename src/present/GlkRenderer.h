#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "present/GlkSwapChain.h"
#include "window/GlkWindow.h"

namespace glk {

class DispatchObserver;
class GlkDescriptor;
struct ParticleComputeParams;

// Drives the per-frame cycle on top of the current swap chain: starts and finishes frames,
// opens the presentation pass, forwards the particle compute work and draw, and replaces
// the swap chain when the surface goes out of date or the window is resized.
class GlkRenderer {
public:
    GlkRenderer(GlkWindow& window, GlkDevice& device);
    ~GlkRenderer();

    GlkRenderer(const GlkRenderer&) = delete;
    GlkRenderer& operator=(const GlkRenderer&) = delete;

    // Null when the swap chain had to be rebuilt and the frame is to be skipped.
    VkCommandBuffer startFrame();
    void finishFrame(bool computeSubmitted);
    void openPresentPass(VkCommandBuffer commandBuffer) const;
    void closePresentPass(VkCommandBuffer commandBuffer) const;
    void submitComputeFrame(const std::vector<VkCommandBuffer>& commandBuffers, GlkDescriptor& descriptor,
                            VkPipelineLayout layout, VkPipeline pipeline, uint64_t count,
                            const ParticleComputeParams* params, const std::vector<void*>& mapped,
                            DispatchObserver* observer = nullptr);
    void drawParticleVertices(VkCommandBuffer commandBuffer, const std::vector<VkBuffer>& buffers,
                              uint32_t vertexCount) const;

    VkRenderPass presentRenderPass() const { return swapChain_->renderPass(); }
    VkExtent2D swapChainExtent() const { return swapChain_->extent(); }
    float aspectRatio() const { return swapChain_->aspectRatio(); }
    uint32_t currentImageIndex() const { return currentImageIndex_; }
    int32_t currentFrameIndex() const { return currentFrameIndex_; }
    const GlkSwapChain& swapChain() const { return *swapChain_; }

private:
    void rebuildSwapChain();
    void allocateFrameCommandBuffers();

    GlkWindow& window_;
    GlkDevice& device_;
    std::unique_ptr<GlkSwapChain> swapChain_;
    std::vector<VkCommandBuffer> commandBuffers_;
    uint32_t currentImageIndex_ = 0;
    int32_t currentFrameIndex_ = 0;
};

}  // namespace glk
