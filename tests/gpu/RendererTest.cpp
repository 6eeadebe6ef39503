#include <GLFW/glfw3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "ForeignResize.h"
#include "GpuFixture.h"
#include "PresentFrames.h"
#include "assets/ForwardPushConstants.h"
#include "pipeline/GlkDescriptor.h"
#include "present/GlkRenderer.h"
#include "render/ForwardRenderSystem.h"
#include "render/ParticleSystem.h"

namespace glk::test {
namespace {

constexpr const char* MAILBOX_LINE = "Present mode: Mailbox\n";

// Records and presents a frame that only clears; copies the presented image when asked.
// Returns false when the renderer skipped the frame.
bool presentClearFrame(GlkRenderer& renderer, const PresentedImageCopy* copy = nullptr) {
    VkCommandBuffer commandBuffer = renderer.startFrame();
    if (commandBuffer == VK_NULL_HANDLE) {
        return false;
    }
    renderer.openPresentPass(commandBuffer);
    renderer.closePresentPass(commandBuffer);
    if (copy != nullptr) {
        copy->record(commandBuffer, renderer.swapChain().image(renderer.currentImageIndex()));
    }
    renderer.finishFrame(false);
    return true;
}

bool sameExtent(VkExtent2D a, VkExtent2D b) { return a.width == b.width && a.height == b.height; }

// Lets GLFW deliver pending window-system events until the window reports a size change.
bool pumpUntilResized(const GlkWindow& window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!window.wasResized() && std::chrono::steady_clock::now() < deadline) {
        glfwWaitEventsTimeout(0.05);
    }
    return window.wasResized();
}

using RendererTest = GpuTest;

TEST_F(RendererTest, PresentPassClearsEveryTexelToDarkGrey) {
    GlkRenderer renderer{window(), device()};
    ASSERT_EQ(renderer.swapChain().imageFormat(), VK_FORMAT_B8G8R8A8_SRGB);
    const PresentedImageCopy copy{device(), renderer.swapChainExtent()};

    ASSERT_TRUE(presentClearFrame(renderer, &copy));
    vkDeviceWaitIdle(device().logicalDevice());

    EXPECT_EQ(copy.extent().width, 256u);
    EXPECT_EQ(copy.extent().height, 256u);
    expectClearColour(copy.texels(), copy.extent());
}

TEST_F(RendererTest, FrameSlotsAlternateInBothCounters) {
    GlkRenderer renderer{window(), device()};
    EXPECT_EQ(renderer.currentFrameIndex(), 0);
    EXPECT_EQ(renderer.swapChain().currentFrame(), 0u);

    std::vector<VkCommandBuffer> recorded;
    std::vector<int32_t> rendererSlots;
    std::vector<uint64_t> swapChainSlots;
    for (int frame = 0; frame < 4; ++frame) {
        VkCommandBuffer commandBuffer = renderer.startFrame();
        ASSERT_NE(commandBuffer, VK_NULL_HANDLE);
        recorded.push_back(commandBuffer);
        renderer.openPresentPass(commandBuffer);
        renderer.closePresentPass(commandBuffer);
        renderer.finishFrame(false);
        rendererSlots.push_back(renderer.currentFrameIndex());
        swapChainSlots.push_back(renderer.swapChain().currentFrame());
    }

    EXPECT_EQ(rendererSlots, (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(swapChainSlots, (std::vector<uint64_t>{1, 0, 1, 0}));
    EXPECT_NE(recorded[0], recorded[1]);
    EXPECT_EQ(recorded[0], recorded[2]);
    EXPECT_EQ(recorded[1], recorded[3]);
    vkDeviceWaitIdle(device().logicalDevice());
}

TEST_F(RendererTest, ResizeFlagRebuildsAfterTheFrameAndRestartsSwapChainSlots) {
    CoutCapture output;
    GlkRenderer renderer{window(), device()};
    EXPECT_EQ(output.count(MAILBOX_LINE), 1u);
    const GlkSwapChain* before = &renderer.swapChain();

    // The callback as GLFW would run it for a size change that ends at the same size.
    const VkExtent2D size = window().extent();
    GlkWindow::onFramebufferResize(window().handle(), static_cast<int>(size.width), static_cast<int>(size.height));
    ASSERT_TRUE(presentClearFrame(renderer));

    EXPECT_FALSE(window().wasResized());
    EXPECT_NE(&renderer.swapChain(), before);
    EXPECT_EQ(output.count(MAILBOX_LINE), 2u) << output.text();
    EXPECT_EQ(renderer.currentFrameIndex(), 1);
    EXPECT_EQ(renderer.swapChain().currentFrame(), 0u);

    // The counters now differ by one; frames must still be clean and correct.
    const PresentedImageCopy copy{device(), renderer.swapChainExtent()};
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(presentClearFrame(renderer, frame == 2 ? &copy : nullptr));
    }
    vkDeviceWaitIdle(device().logicalDevice());
    EXPECT_EQ(renderer.currentFrameIndex(), 0);
    EXPECT_EQ(renderer.swapChain().currentFrame(), 1u);
    EXPECT_EQ(output.count(MAILBOX_LINE), 2u);
    expectClearColour(copy.texels(), copy.extent());
}

// The particle path of a frame as the frame loop runs it: compute submitted from inside the
// presentation pass, then the same slot's buffer drawn as points.
TEST_F(RendererTest, ParticleFramesSimulateIntoTheSlotTheyDraw) {
    constexpr uint32_t COUNT = 1024;
    constexpr int FRAMES = 4;
    GlkRenderer renderer{window(), device()};
    GlkDescriptor descriptors{device()};
    SceneLights lights{};
    ForwardRenderSystem forward{device(), renderer.presentRenderPass(), descriptors, lights};
    ParticleSystem particles{device(), COUNT, {1.3f, -0.2f, -1.8f, 0.0f}, 99};
    forward.uploadParticles(particles);
    forward.createParticleDescriptorSets(particles.bufferSize());
    const std::vector<VkCommandBuffer> compute = device().allocateComputeCommandBuffers(2);
    GlkPipeline& pipeline = forward.particlePipeline();

    for (int frame = 0; frame < FRAMES; ++frame) {
        VkCommandBuffer commandBuffer = renderer.startFrame();
        ASSERT_NE(commandBuffer, VK_NULL_HANDLE);
        renderer.openPresentPass(commandBuffer);
        forward.bindParticlePipeline(commandBuffer);
        const ForwardPushConstants push{};
        vkCmdPushConstants(commandBuffer, forward.particleLayout(),
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push), &push);
        ParticleComputeParams params{};
        params.deltaTime = 0.016f;
        renderer.submitComputeFrame(compute, descriptors, pipeline.computeLayout(), pipeline.computePipeline(),
                                    COUNT, &params, forward.particleParamMapped());
        renderer.drawParticleVertices(commandBuffer, pipeline.storageBuffers(), COUNT);
        renderer.closePresentPass(commandBuffer);
        renderer.finishFrame(true);
    }
    vkDeviceWaitIdle(device().logicalDevice());

    // Slot s always steps from the other slot, so after frames in slots 0, 1, 0, 1 slot 1 holds
    // four equal steps of the remaining life and slot 0 three (particles that expired and were
    // re-emitted meanwhile are left out).
    const std::vector<Particle>& initial = particles.particles();
    std::array<std::vector<Particle>, 2> stepped;
    for (uint64_t slot = 0; slot < 2; ++slot) {
        const auto bytes = readBuffer(device(), pipeline.storageBuffers()[slot], particles.bufferSize());
        stepped[slot].resize(COUNT);
        std::memcpy(stepped[slot].data(), bytes.data(), bytes.size());
    }
    size_t steadySteps = 0;
    for (uint32_t i = 0; i < COUNT; ++i) {
        const int32_t threeSteps = initial[i].counters.x - stepped[0][i].counters.x;
        const int32_t fourSteps = initial[i].counters.x - stepped[1][i].counters.x;
        if (threeSteps > 0 && threeSteps % 3 == 0 && 4 * threeSteps == 3 * fourSteps) {
            ++steadySteps;
        }
    }
    EXPECT_GT(steadySteps, COUNT * 9 / 10);
    vkFreeCommandBuffers(device().logicalDevice(), device().commandPool(), 2, compute.data());
}

// Resizing needs a window of its own: the shared one keeps its size for the other tests.
struct ResizableSurface {
    GlkWindow window{256, 256, "Glimmerkiln resize test", GlkWindow::Mode::Windowed};
    GlkDevice device{window};
};

TEST_F(RendererTest, WindowResizeRebuildsAtTheNewSizeForTheNextFrame) {
    ResizableSurface surface;
    CoutCapture output;
    GlkRenderer renderer{surface.window, surface.device};
    ASSERT_TRUE(presentClearFrame(renderer));

    glfwSetWindowSize(surface.window.handle(), 320, 200);
    ASSERT_TRUE(pumpUntilResized(surface.window));
    ASSERT_TRUE(sameExtent(surface.window.extent(), {320, 200}));
    ASSERT_EQ(output.count(MAILBOX_LINE), 1u);

    // Either the acquisition already reports the surface out of date (frame skipped), or the
    // finished frame sees the flag: both rebuild at once.
    presentClearFrame(renderer);
    EXPECT_TRUE(sameExtent(renderer.swapChainExtent(), {320, 200}));
    EXPECT_GE(output.count(MAILBOX_LINE), 2u) << output.text();
    EXPECT_FLOAT_EQ(renderer.aspectRatio(), 1.6f);

    const PresentedImageCopy copy{surface.device, renderer.swapChainExtent()};
    ASSERT_TRUE(presentClearFrame(renderer, &copy));
    vkDeviceWaitIdle(surface.device.logicalDevice());
    expectClearColour(copy.texels(), {320, 200});
}

// A minimised window reports a 0 by 0 framebuffer. Xvfb has no window manager, so iconifying
// changes nothing; the test feeds GLFW's callback the zero size itself, then restores a real
// size from another thread through its own X connection, which GLFW sees as a configure event.
TEST_F(RendererTest, ZeroSizedWindowWaitsForARealSizeBeforeRebuilding) {
    ResizableSurface surface;
    GlkRenderer renderer{surface.window, surface.device};
    ASSERT_TRUE(presentClearFrame(renderer));
    vkDeviceWaitIdle(surface.device.logicalDevice());

    GlkWindow::onFramebufferResize(surface.window.handle(), 0, 0);
    std::atomic<bool> restored{false};
    std::atomic<bool> finished{false};
    std::thread restorer{[&] {
        // Long enough for the main thread to be asleep in the event wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        restored = true;
        resizeFromAnotherClient(surface.window.handle(), 200, 160);
        // The wait loop tests the size read before each wait, so it needs one more wake-up.
        while (!finished) {
            glfwPostEmptyEvent();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }};

    struct JoinOnExit {
        std::atomic<bool>& finished;
        std::thread& thread;
        ~JoinOnExit() {
            finished = true;
            thread.join();
        }
    } joinOnExit{finished, restorer};

    CoutCapture output;
    VkCommandBuffer commandBuffer = renderer.startFrame();
    ASSERT_NE(commandBuffer, VK_NULL_HANDLE);
    renderer.openPresentPass(commandBuffer);
    renderer.closePresentPass(commandBuffer);
    renderer.finishFrame(false);
    const bool restoredBeforeRebuild = restored;

    EXPECT_TRUE(restoredBeforeRebuild) << "the rebuild did not wait for a non-zero size";
    EXPECT_TRUE(sameExtent(renderer.swapChainExtent(), {200, 160}));
    EXPECT_EQ(output.count(MAILBOX_LINE), 1u) << "exactly one build, after the restore: " << output.text();

    const PresentedImageCopy copy{surface.device, renderer.swapChainExtent()};
    ASSERT_TRUE(presentClearFrame(renderer, &copy));
    vkDeviceWaitIdle(surface.device.logicalDevice());
    expectClearColour(copy.texels(), {200, 160});
}

// Closed while minimised (from a task bar, say): the rebuild's wait must end with the close
// request, keep the swap chain it has, and leave the ending to the frame loop. Should the wait
// ignore the request, a real size comes back after a while so the test fails instead of hanging.
TEST_F(RendererTest, CloseRequestEndsTheMinimisedWaitWithoutARebuild) {
    ResizableSurface surface;
    GlkRenderer renderer{surface.window, surface.device};
    ASSERT_TRUE(presentClearFrame(renderer));
    vkDeviceWaitIdle(surface.device.logicalDevice());
    const GlkSwapChain* before = &renderer.swapChain();

    GlkWindow::onFramebufferResize(surface.window.handle(), 0, 0);
    std::atomic<bool> finished{false};
    std::atomic<bool> rescued{false};
    std::thread closer{[&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        requestCloseFromAnotherClient(surface.window.handle());
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!finished && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!finished) {
            rescued = true;
            resizeFromAnotherClient(surface.window.handle(), 200, 160);
            while (!finished) {
                glfwPostEmptyEvent();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }};
    struct JoinOnExit {
        std::atomic<bool>& finished;
        std::thread& thread;
        ~JoinOnExit() {
            finished = true;
            thread.join();
        }
    } joinOnExit{finished, closer};

    CoutCapture output;
    VkCommandBuffer commandBuffer = renderer.startFrame();
    ASSERT_NE(commandBuffer, VK_NULL_HANDLE);
    renderer.openPresentPass(commandBuffer);
    renderer.closePresentPass(commandBuffer);
    renderer.finishFrame(false);
    finished = true;

    EXPECT_FALSE(rescued) << "the minimised wait ignored the close request";
    EXPECT_TRUE(surface.window.isCloseRequested());
    EXPECT_EQ(&renderer.swapChain(), before) << "a closing window needs no new swap chain";
    EXPECT_EQ(output.count(MAILBOX_LINE), 0u) << output.text();
    vkDeviceWaitIdle(surface.device.logicalDevice());
}

}  // namespace
}  // namespace glk::test
