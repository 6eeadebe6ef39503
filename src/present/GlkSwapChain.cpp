/*
 * Builds the swapchain for a window surface with its views, depth buffers, render pass,
 * framebuffers and synchronisation objects, then runs each frame's submissions through them. The
 * static choose functions turn the surface's reported abilities into creation settings, and
 * construction stores the results that later steps read. In a frame, acquireImage comes first,
 * submitCompute may follow, and submitFrame comes last because it advances currentFrame_, the slot
 * index the frame operations share. Fences hold the host back until a slot or image is free again,
 * while semaphores order compute, drawing and presentation on the GPU.
 */
#include "present/GlkSwapChain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <limits>
#include <utility>

#include "core/VkCheck.h"
#include "pipeline/Particle.h"
#include "present/PresentRenderPass.h"

namespace glk {

namespace {
// Passed to fence waits and image acquisition, which then block until they are satisfied instead
// of giving up with a timeout result.
constexpr uint64_t NO_TIMEOUT = std::numeric_limits<uint64_t>::max();
constexpr const char* SYNC_FAILURE = "failed to create synchronization objects for a frame!";
constexpr const char* VIEW_FAILURE = "failed to create texture image view!";
constexpr const char* SWAPCHAIN_FAILURE = "failed to create swap chain!";
constexpr const char* DRAW_SUBMIT_FAILURE = "failed to submit draw command buffer!";
constexpr const char* COMPUTE_SUBMIT_FAILURE = "failed to submit compute command buffer!";
}  // namespace

GlkSwapChain::GlkSwapChain(GlkDevice& device, VkExtent2D windowExtent) : device_{device}, windowExtent_{windowExtent} {
    build();
}

GlkSwapChain::GlkSwapChain(GlkDevice& device, VkExtent2D windowExtent, std::shared_ptr<GlkSwapChain> previous)
    : device_{device}, windowExtent_{windowExtent}, previous_{std::move(previous)} {
    // previous_ must already be set here, because buildSwapchain hands its swapchain over as
    // oldSwapchain. It is needed only during this call.
    build();
    // The caller alone decides when the replaced object dies.
    previous_.reset();
}

// ---------------------------------------------------------------- choices

VkSurfaceFormatKHR GlkSwapChain::chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
    // Takes the 8-bit BGRA sRGB format wherever it stands in the list. Without it the surface's
    // first entry is used, whatever that is, so the list must not be empty.
    for (const VkSurfaceFormatKHR& format : formats) {
        if (format.format == VK_FORMAT_B8G8R8A8_SRGB && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            return format;
        }
    }
    return formats.front();
}

VkPresentModeKHR GlkSwapChain::choosePresentMode(const std::vector<VkPresentModeKHR>& modes, std::ostream& out) {
    // Mailbox replaces a waiting image with a newer one, so rendering is not held to the display
    // rate and there is no tearing.
    if (std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_MAILBOX_KHR) != modes.end()) {
        out << "Present mode: Mailbox" << std::endl;
        return VK_PRESENT_MODE_MAILBOX_KHR;
    }
    // FIFO is the one mode every surface must offer.
    out << "Present mode: V-Sync" << std::endl;
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D GlkSwapChain::chooseExtent(const VkSurfaceCapabilitiesKHR& capabilities, VkExtent2D windowExtent) {
    // The maximum 32-bit value is Vulkan's marker for a surface that takes its size from the
    // swapchain. Any other value is the surface's own size and is used as it stands, ignoring the
    // window extent.
    if (capabilities.currentExtent.width != std::numeric_limits<uint32_t>::max()) {
        return capabilities.currentExtent;
    }
    const VkExtent2D& low = capabilities.minImageExtent;
    const VkExtent2D& high = capabilities.maxImageExtent;
    // Clamps each side separately into the allowed range. With limits 1 to 4096, a window of 5000
    // by 600 gives 4096 by 600.
    return {std::max(low.width, std::min(high.width, windowExtent.width)),
            std::max(low.height, std::min(high.height, windowExtent.height))};
}

// Asks for one image above the minimum, so that acquiring is less likely to wait on the
// presentation engine. A maxImageCount of 0 means no upper limit: minimum 2 with maximum 0 gives
// 3, while minimum 2 with maximum 2 is cut back to 2.
uint32_t GlkSwapChain::chooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities) {
    const uint32_t count = capabilities.minImageCount + 1;
    if (capabilities.maxImageCount != 0 && count > capabilities.maxImageCount) {
        return capabilities.maxImageCount;
    }
    return count;
}

// The mask keeps the transfer bit only where the surface offers it, since asking for an
// unsupported usage would make swapchain creation invalid. Code that copies from these images must
// therefore allow for the bit being absent.
VkImageUsageFlags GlkSwapChain::chooseImageUsage(VkImageUsageFlags supported) {
    // Copying out of a presented image lets tests and measurements see what was shown;
    // the program itself only renders into it.
    return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (supported & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
}

// Construction calls this twice, for the render pass and for the depth images. Both calls must
// give the same format, because a framebuffer's attachments have to match the formats its render
// pass declares.
VkFormat GlkSwapChain::pickDepthFormat() const {
    return device_.selectSupportedFormat(
        {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT}, VK_IMAGE_TILING_OPTIMAL,
        VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

// ---------------------------------------------------------------- construction

void GlkSwapChain::build() {
    // The order follows the dependencies: the swapchain supplies images, format and extent, the
    // framebuffers need the views, the render pass and the depth buffers, and the synchronisation
    // objects are counted by image.
    buildSwapchain();
    buildImageViews();
    buildRenderPass();
    buildDepthResources();
    buildFramebuffers();
    buildSyncObjects();
}

void GlkSwapChain::buildSwapchain() {
    // Queried for each new object, so a rebuild after a resize sees the surface's present size and
    // limits.
    const SurfaceSupport support = device_.querySurfaceSupport(device_.physicalDevice());
    const VkSurfaceCapabilitiesKHR& capabilities = support.capabilities;
    const VkSurfaceFormatKHR surfaceFormat = chooseSurfaceFormat(support.formats);
    const VkPresentModeKHR presentMode = choosePresentMode(support.presentModes, std::cout);
    const VkExtent2D extent = chooseExtent(capabilities, windowExtent_);

    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.flags = 0;
    info.surface = device_.surface();
    info.minImageCount = chooseImageCount(capabilities);
    info.imageFormat = surfaceFormat.format;
    info.imageColorSpace = surfaceFormat.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = chooseImageUsage(capabilities.supportedUsageFlags);

    const QueueFamilyChoice families = device_.locateQueueFamilies(device_.physicalDevice());
    const std::array<uint32_t, 2> familyIndices{families.graphicsFamily, families.presentFamily};
    // When two families use the images, concurrent sharing avoids explicit ownership transfers
    // between them. With a single family, exclusive access needs no index list. familyIndices is
    // declared outside the branch because info points into it until the swapchain is created.
    if (families.graphicsFamily != families.presentFamily) {
        info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = static_cast<uint32_t>(familyIndices.size());
        info.pQueueFamilyIndices = familyIndices.data();
    } else {
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.queueFamilyIndexCount = 0;
        info.pQueueFamilyIndices = nullptr;
    }
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = presentMode;
    // Lets the presentation engine discard pixels that are hidden, for example behind another
    // window.
    info.clipped = VK_TRUE;
    // Passing the old swapchain retires it and lets the driver reuse its resources. A first
    // construction has no predecessor and passes a null handle.
    info.oldSwapchain = previous_ ? previous_->swapchain_.get() : VK_NULL_HANDLE;
    swapchain_ = device_.create(info, SWAPCHAIN_FAILURE);
    device_.nameObject(swapchain_, "swap chain");

    // The images are part of making the swap chain: without them there is none to use.
    uint32_t count = 0;
    vkCheck(vkGetSwapchainImagesKHR(device_.logicalDevice(), swapchain_.get(), &count, nullptr), SWAPCHAIN_FAILURE);
    // The driver may create more images than minImageCount asked for, so the returned count is
    // what sizes every per-image list. The images belong to the swapchain and are not destroyed
    // individually.
    images_.resize(count);
    vkCheck(vkGetSwapchainImagesKHR(device_.logicalDevice(), swapchain_.get(), &count, images_.data()),
            SWAPCHAIN_FAILURE);
    for (uint32_t i = 0; i < count; ++i) {
        device_.nameObject(images_[i], "swap chain image", i);
    }

    imageFormat_ = surfaceFormat.format;
    extent_ = extent;
}

void GlkSwapChain::buildImageViews() {
    imageViews_.reserve(images_.size());
    for (uint32_t i = 0; i < imageCount(); ++i) {
        imageViews_.push_back(device_.makeImageView(images_[i], imageFormat_, VK_IMAGE_ASPECT_COLOR_BIT, VIEW_FAILURE));
        device_.nameObject(imageViews_.back(), "swap chain image", i, "view");
    }
}

void GlkSwapChain::buildRenderPass() {
    // Asks for the depth format directly, because depthFormat_ is not set until
    // buildDepthResources runs.
    renderPass_ = makePresentRenderPass(device_, imageFormat_, pickDepthFormat(), PresentPassOps{});
    device_.nameObject(renderPass_, "presentation render pass");
}

void GlkSwapChain::buildDepthResources() {
    depthFormat_ = pickDepthFormat();
    depthTargets_.reserve(imageCount());
    // One description serves all the depth images, at the same size as the colour images they
    // share a framebuffer with.
    const VkImageCreateInfo info =
        GlkDevice::imageInfo2D(depthFormat_, extent_, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    for (uint32_t i = 0; i < imageCount(); ++i) {
        DepthTarget& target = depthTargets_.emplace_back();
        target.image = device_.makeImage(info, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        device_.nameObject(target.image, "swap chain depth image", i);
        // Only the depth aspect: the pass never touches stencil, even where the format has it.
        target.view =
            device_.makeImageView(target.image.image(), depthFormat_, VK_IMAGE_ASPECT_DEPTH_BIT, VIEW_FAILURE);
        device_.nameObject(target.view, "swap chain depth image", i, "view");
    }
}

void GlkSwapChain::buildFramebuffers() {
    framebuffers_.reserve(imageCount());
    for (uint32_t i = 0; i < imageCount(); ++i) {
        // Position matters: colour is attachment 0 and depth is attachment 1, the same order in
        // which GlkRenderer::openPresentPass lists its clear values.
        const std::array<VkImageView, 2> attachments{imageViews_[i].get(), depthTargets_[i].view.get()};
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = renderPass_.get();
        info.attachmentCount = static_cast<uint32_t>(attachments.size());
        info.pAttachments = attachments.data();
        info.width = extent_.width;
        info.height = extent_.height;
        info.layers = 1;
        framebuffers_.push_back(device_.create(info, "failed to create framebuffer!"));
        device_.nameObject(framebuffers_.back(), "swap chain framebuffer", i);
    }
}

void GlkSwapChain::buildSyncObjects() {
    // A null entry means no frame has drawn to that image yet. Later entries borrow a slot's
    // inFlight fence and own nothing.
    imageFences_.assign(imageCount(), VK_NULL_HANDLE);
    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    semaphoreInfo.flags = 0;
    // Signalled, so that the first wait on each slot returns at once.
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;

    renderFinished_.reserve(imageCount());
    // One semaphore per image rather than per slot: no fence reports when presentation has
    // finished waiting on it, but getting the same image back from acquisition shows that its
    // earlier present is done with it.
    for (uint32_t i = 0; i < imageCount(); ++i) {
        renderFinished_.push_back(device_.create(semaphoreInfo, SYNC_FAILURE));
        device_.nameObject(renderFinished_.back(), "swap chain image", i, "render-finished semaphore");
    }
    frames_.reserve(FRAMES_IN_FLIGHT);
    // Compute and graphics are submitted separately, so each slot carries a fence for each of
    // them.
    for (uint64_t slot = 0; slot < FRAMES_IN_FLIGHT; ++slot) {
        FrameSync& frame = frames_.emplace_back();
        frame.imageAvailable = device_.create(semaphoreInfo, SYNC_FAILURE);
        frame.computeFinished = device_.create(semaphoreInfo, SYNC_FAILURE);
        frame.inFlight = device_.create(fenceInfo, SYNC_FAILURE);
        frame.computeInFlight = device_.create(fenceInfo, SYNC_FAILURE);
        device_.nameObject(frame.imageAvailable, "frame", slot, "image-available semaphore");
        device_.nameObject(frame.computeFinished, "frame", slot, "compute-finished semaphore");
        device_.nameObject(frame.inFlight, "frame", slot, "in-flight fence");
        device_.nameObject(frame.computeInFlight, "frame", slot, "compute in-flight fence");
    }
}

// ---------------------------------------------------------------- frame operations

void GlkSwapChain::waitForFence(VkFence fence) const {
    vkCheck(vkWaitForFences(device_.logicalDevice(), 1, &fence, VK_TRUE, NO_TIMEOUT),
            "failed to wait for a frame fence!");
}

VkResult GlkSwapChain::acquireImage(uint32_t* imageIndex) {
    const FrameSync& frame = frames_[currentFrame_];
    // Once this returns, the slot's previous frame has finished on the GPU and its image-available
    // semaphore can be signalled again. The fence is left signalled, and submitFrame resets it
    // just before submitting, so a failed acquisition does not make the next wait hang.
    waitForFence(frame.inFlight.get());
    // The call can return before the image is ready to be written. The semaphore, which
    // submitFrame waits on, marks that moment.
    return vkAcquireNextImageKHR(device_.logicalDevice(), swapchain_.get(), NO_TIMEOUT, frame.imageAvailable.get(),
                                 VK_NULL_HANDLE, imageIndex);
}

// computeSubmitted must be true exactly when submitCompute ran for this slot. Waiting on a
// semaphore nobody signals would stall the queue, and skipping the wait would leave it signalled
// for the next compute submission.
VkResult GlkSwapChain::submitFrame(const VkCommandBuffer* commandBuffer, const uint32_t* imageIndex,
                                   bool computeSubmitted) {
    const VkDevice device = device_.logicalDevice();
    const FrameSync& frame = frames_[currentFrame_];
    // Images need not come back in step with the slots, so this image may still be in use by a
    // frame from another slot. The wait has to precede the fence reset below: if the stored fence
    // is this slot's own, it is still signalled from acquireImage and the wait returns at once.
    if (imageFences_[*imageIndex] != VK_NULL_HANDLE) {
        waitForFence(imageFences_[*imageIndex]);
    }
    imageFences_[*imageIndex] = frame.inFlight.get();

    // Particles are read as vertex buffers, so only vertex input waits for the simulation.
    const std::array<VkSemaphore, 2> waitSemaphores{frame.computeFinished.get(), frame.imageAvailable.get()};
    // Entries pair by index with waitSemaphores. Work before colour output, such as vertex
    // processing, may start before the image is available.
    const std::array<VkPipelineStageFlags, 2> waitStages{VK_PIPELINE_STAGE_VERTEX_INPUT_BIT,
                                                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    // Both arrays start with the compute entry, so an offset of 1 drops it. With compute the count
    // is 2 - 0 = 2; without it the count is 2 - 1 = 1 and both pointers begin at the
    // image-available entry.
    const size_t firstWait = computeSubmitted ? 0 : 1;

    VkSubmitInfo submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.waitSemaphoreCount = static_cast<uint32_t>(waitSemaphores.size() - firstWait);
    submitInfo.pWaitSemaphores = waitSemaphores.data() + firstWait;
    submitInfo.pWaitDstStageMask = waitStages.data() + firstWait;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = commandBuffer;
    submitInfo.signalSemaphoreCount = 1;
    submitInfo.pSignalSemaphores = renderFinished_[*imageIndex].address();

    // Resetting the fence is part of the submission and fails with its line.
    vkCheck(vkResetFences(device, 1, frame.inFlight.address()), DRAW_SUBMIT_FAILURE);
    vkCheck(vkQueueSubmit(device_.graphicsQueue(), 1, &submitInfo, frame.inFlight.get()),
            DRAW_SUBMIT_FAILURE);

    VkPresentInfoKHR presentInfo{};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = 1;
    presentInfo.pWaitSemaphores = renderFinished_[*imageIndex].address();
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = swapchain_.address();
    presentInfo.pImageIndices = imageIndex;
    presentInfo.pResults = nullptr;
    // The result goes back unchecked, because an out-of-date or suboptimal surface calls for a
    // rebuild by the caller and not for an error.
    const VkResult result = vkQueuePresentKHR(device_.presentQueue(), &presentInfo);

    // Advances even if presentation failed, since the slot's fence and semaphores were already
    // used by the submission. Anything that picks a resource by currentFrame_ for this frame must
    // run before this point.
    currentFrame_ = (currentFrame_ + 1) % FRAMES_IN_FLIGHT;
    return result;
}

void GlkSwapChain::submitCompute(const std::vector<VkCommandBuffer>& commandBuffers, const std::vector<void*>& mapped,
                                 ComputeRecorder recorder, VkPipelineLayout layout, VkPipeline pipeline, uint64_t count,
                                 const ParticleComputeParams* params) {
    const VkDevice device = device_.logicalDevice();
    // The slot is read but not advanced, so the submitFrame that follows waits on the same slot's
    // computeFinished semaphore.
    const uint64_t slot = currentFrame_;
    const FrameSync& frame = frames_[slot];
    // Until this fence signals, the GPU may still be reading the slot's parameters and executing
    // its command buffer, both of which are overwritten below.
    waitForFence(frame.computeInFlight.get());
    // Host-coherent memory: the submission below makes the write visible without a flush.
    std::memcpy(mapped[slot], params, sizeof(ParticleComputeParams));
    // Resetting the slot is part of the submission and fails with its line.
    vkCheck(vkResetFences(device, 1, frame.computeInFlight.address()), COMPUTE_SUBMIT_FAILURE);
    // Resetting a single buffer requires a command pool created with permission for it.
    vkCheck(vkResetCommandBuffer(commandBuffers[slot], 0), COMPUTE_SUBMIT_FAILURE);
    // The recorder must both begin and end the command buffer, as nothing here does so before the
    // submission. It is called before this function returns, so the callable it refers to need
    // only live that long.
    recorder(commandBuffers[slot], layout, pipeline, count, slot);

    VkSubmitInfo submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.waitSemaphoreCount = 0;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &commandBuffers[slot];
    submitInfo.signalSemaphoreCount = 1;
    submitInfo.pSignalSemaphores = frame.computeFinished.address();
    vkCheck(vkQueueSubmit(device_.computeQueue(), 1, &submitInfo, frame.computeInFlight.get()),
            COMPUTE_SUBMIT_FAILURE);
}

void GlkSwapChain::drawFrameVertexBuffer(VkCommandBuffer commandBuffer, const std::vector<VkBuffer>& buffers,
                                         uint32_t vertexCount) const {
    const VkDeviceSize offset = 0;
    // Uses the slot index that submitCompute handed to its recorder in this frame, so the draw
    // must be recorded before submitFrame moves on. buffers needs one entry per frame slot.
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffers[currentFrame_], &offset);
    // Draws one instance without indices, starting at the first vertex. Pipeline and descriptor
    // sets must already be bound by the caller.
    vkCmdDraw(commandBuffer, vertexCount, 1, 0, 0);
}

}  // namespace glk
