#include "present/GlkRenderer.h"

#include <GLFW/glfw3.h>

#include <array>
#include <stdexcept>

#include "core/VkCheck.h"
#include "gpu/CommandRecording.h"
#include "pipeline/GlkDescriptor.h"
#include "pipeline/Particle.h"

namespace glk {

GlkRenderer::GlkRenderer(GlkWindow& window, GlkDevice& device) : window_{window}, device_{device} {
    currentFrameIndex_ = 0;
    rebuildSwapChain();
    allocateFrameCommandBuffers();
}

GlkRenderer::~GlkRenderer() {
    vkFreeCommandBuffers(device_.logicalDevice(), device_.commandPool(), static_cast<uint32_t>(commandBuffers_.size()),
                         commandBuffers_.data());
    commandBuffers_.clear();
}

void GlkRenderer::allocateFrameCommandBuffers() {
    commandBuffers_.resize(GlkSwapChain::FRAMES_IN_FLIGHT);
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = device_.commandPool();
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = static_cast<uint32_t>(commandBuffers_.size());
    vkCheckCreation([&] { return vkAllocateCommandBuffers(device_.logicalDevice(), &info, commandBuffers_.data()); },
                    "failed to allocate command buffers!");
    for (size_t i = 0; i < commandBuffers_.size(); ++i) {
        device_.nameObject(commandBuffers_[i], "frame", i, "command buffer");
    }
}

void GlkRenderer::rebuildSwapChain() {
    VkExtent2D size = window_.extent();
    // A minimised window has no surface to render to; sleep until it comes back, or until it
    // is closed from wherever it was minimised to. Then the current swap chain is kept and
    // the frame loop ends at its next test. Before the first swap chain there is nothing to
    // keep, and a window cannot have been minimised before its first event poll.
    const auto minimised = [](VkExtent2D extent) { return extent.width == 0 || extent.height == 0; };
    while (minimised(size)) {
        if (swapChain_ && window_.isCloseRequested()) {
            return;
        }
        size = window_.extent();
        glfwWaitEvents();
    }
    vkCheck(vkDeviceWaitIdle(device_.logicalDevice()), "failed to wait for the device!");

    if (!swapChain_) {
        swapChain_ = std::make_unique<GlkSwapChain>(device_, size);
        return;
    }
    // The old object lives until the new one is complete: its swapchain is the new one's
    // oldSwapchain, and the pipelines built against its render pass must stay compatible.
    std::shared_ptr<GlkSwapChain> previous = std::move(swapChain_);
    swapChain_ = std::make_unique<GlkSwapChain>(device_, size, previous);
    if (!previous->formatsMatch(*swapChain_)) {
        throw std::runtime_error("Swap chain image or depth format has changed!");
    }
}

VkCommandBuffer GlkRenderer::startFrame() {
    const VkResult result = swapChain_->acquireImage(&currentImageIndex_);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        rebuildSwapChain();
        return VK_NULL_HANDLE;
    }
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        throw std::runtime_error("failed to acquire swap chain image!");
    }

    VkCommandBuffer commandBuffer = commandBuffers_[currentFrameIndex_];
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = 0;
    beginInfo.pInheritanceInfo = nullptr;
    vkCheck(vkBeginCommandBuffer(commandBuffer, &beginInfo), "failed to begin recording command buffer!");
    return commandBuffer;
}

void GlkRenderer::finishFrame(bool computeSubmitted) {
    VkCommandBuffer commandBuffer = commandBuffers_[currentFrameIndex_];
    vkCheck(vkEndCommandBuffer(commandBuffer), "failed to end recording command buffer!");

    const VkResult result = swapChain_->submitFrame(&commandBuffer, &currentImageIndex_, computeSubmitted);
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR || window_.wasResized()) {
        window_.clearResized();
        rebuildSwapChain();
    } else if (result != VK_SUCCESS) {
        throw std::runtime_error("failed to submit command buffers!");
    }
    currentFrameIndex_ = (currentFrameIndex_ + 1) % static_cast<int32_t>(GlkSwapChain::FRAMES_IN_FLIGHT);
}

void GlkRenderer::openPresentPass(VkCommandBuffer commandBuffer) const {
    std::array<VkClearValue, 2> clearValues{};
    clearValues[0].color = {{0.1f, 0.1f, 0.1f, 1.0f}};
    clearValues[1].depthStencil = {1.0f, 0};

    beginRenderPassOverTarget(commandBuffer, swapChain_->renderPass(), swapChain_->framebuffer(currentImageIndex_),
                              swapChain_->extent(), clearValues.data(), static_cast<uint32_t>(clearValues.size()));
}

void GlkRenderer::closePresentPass(VkCommandBuffer commandBuffer) const { vkCmdEndRenderPass(commandBuffer); }

void GlkRenderer::submitComputeFrame(const std::vector<VkCommandBuffer>& commandBuffers, GlkDescriptor& descriptor,
                                     VkPipelineLayout layout, VkPipeline pipeline, uint64_t count,
                                     const ParticleComputeParams* params, const std::vector<void*>& mapped,
                                     DispatchObserver* observer) {
    const ParticleComputeParams localParams = *params;
    // Layout, pipeline and count are fixed here; the swap chain supplies buffer and slot.
    auto record = [&descriptor, layout, pipeline, count, observer](VkCommandBuffer buffer, VkPipelineLayout, VkPipeline,
                                                                   uint64_t, uint64_t frameSlot) {
        descriptor.recordComputeDispatch(buffer, layout, pipeline, count, frameSlot, observer);
    };
    swapChain_->submitCompute(commandBuffers, mapped, ComputeRecorder{record}, layout, pipeline, count, &localParams);
}

void GlkRenderer::drawParticleVertices(VkCommandBuffer commandBuffer, const std::vector<VkBuffer>& buffers,
                                       uint32_t vertexCount) const {
    swapChain_->drawFrameVertexBuffer(commandBuffer, buffers, vertexCount);
}

}  // namespace glk
