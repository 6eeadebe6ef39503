#include "overlay/Overlay.h"

#include <imgui.h>
#include <imgui_impl_vulkan.h>

#include <algorithm>

#include "core/VkCheck.h"
#include "present/FramePass.h"
#include "scene/DebugView.h"

namespace glk {

namespace {

// Dear ImGui's Vulkan backend reports every result through this; a failure ends the program
// like any other failed Vulkan call.
void checkBackendResult(VkResult result) { vkCheck(result, "failed to run the overlay's Vulkan calls!"); }

constexpr float MARGIN = 10.0f;
// Dear ImGui wants a positive time step; a frame can come out at once after a skipped one.
constexpr float SHORTEST_STEP = 1.0e-4f;
constexpr float GRAPH_WIDTH = 260.0f;
constexpr float GRAPH_HEIGHT = 48.0f;

}  // namespace

Overlay::Overlay(GlkDevice& device, const GlkRenderer& renderer)
    : device_{device},
      renderer_{renderer},
      deviceName_{device.gpuProperties().deviceName},
      context_{createContext()},
      descriptorPool_{createDescriptorPool()},
      rendererBackend_{initRenderer(renderer.presentRenderPass())} {
    uploadFont();
    if (PassTimes::available(device)) {
        passTimes_.emplace(device, renderer);
    }
}

Overlay::~Overlay() { vkDeviceWaitIdle(device_.logicalDevice()); }

Overlay::Shutdown Overlay::createContext() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    Shutdown shutdown{[] { ImGui::DestroyContext(); }};
    ImGuiIO& io = ImGui::GetIO();
    // The program writes no files of its own accord: no saved window layout, no log.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The overlay only shows: no input reaches it, and the window's cursor stays the program's.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsDark();
    return shutdown;
}

Owned<VkDescriptorPool> Overlay::createDescriptorPool() const {
    // The backend's one descriptor set: the font texture.
    VkDescriptorPoolSize size{};
    size.type = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    size.descriptorCount = 1;
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = 1;
    info.poolSizeCount = 1;
    info.pPoolSizes = &size;
    Owned<VkDescriptorPool> pool = device_.create(info, "failed to create overlay descriptor pool!");
    device_.nameObject(pool, "overlay descriptor pool");
    return pool;
}

Overlay::Shutdown Overlay::initRenderer(VkRenderPass renderPass) const {
    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = device_.instance();
    info.PhysicalDevice = device_.physicalDevice();
    info.Device = device_.logicalDevice();
    info.QueueFamily = device_.locateQueueFamilies(device_.physicalDevice()).graphicsFamily;
    info.Queue = device_.graphicsQueue();
    info.PipelineCache = VK_NULL_HANDLE;
    info.DescriptorPool = descriptorPool_.get();
    info.Subpass = 0;
    // The backend cycles through this many vertex and index buffers, one per call. Frames in
    // flight, not swap-chain images, bound how long a buffer stays in use: the frame slot's
    // fence has passed before the same buffer is written again. So a rebuilt swap chain with
    // another image count changes nothing here.
    info.MinImageCount = GlkSwapChain::FRAMES_IN_FLIGHT;
    info.ImageCount = GlkSwapChain::FRAMES_IN_FLIGHT;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.Allocator = nullptr;
    info.CheckVkResultFn = checkBackendResult;
    // Armed before the call: a failure inside it leaves objects that only its shutdown frees.
    Shutdown shutdown{[] {
        if (ImGui::GetIO().BackendRendererUserData != nullptr) {
            ImGui_ImplVulkan_Shutdown();
        }
    }};
    ImGui_ImplVulkan_Init(&info, renderPass);
    return shutdown;
}

void Overlay::uploadFont() const {
    VkCommandBuffer commandBuffer = device_.beginOneTimeCommands();
    ImGui_ImplVulkan_CreateFontsTexture(commandBuffer);
    device_.submitOneTimeCommands(commandBuffer);
    ImGui_ImplVulkan_DestroyFontUploadObjects();
}

FramePassObserver* Overlay::passObserver() {
    if (!visible_ || !passTimes_) {
        return nullptr;
    }
    return &*passTimes_;
}

void Overlay::record(VkCommandBuffer commandBuffer) {
    ImGui_ImplVulkan_NewFrame();
    // What Dear ImGui's GLFW backend would ask the window system for every frame (window and
    // framebuffer size, focus, pointer: four X round trips, which wait behind the presented
    // images and cost tens of milliseconds a frame on a software driver) is either known here
    // or not needed by a window that takes no input. The size is the swap chain's rather than
    // the window's, which runs ahead of it during a resize: nothing may be drawn outside the
    // render area.
    const VkExtent2D extent = renderer_.swapChainExtent();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2{static_cast<float>(extent.width), static_cast<float>(extent.height)};
    io.DisplayFramebufferScale = ImVec2{1.0f, 1.0f};
    io.DeltaTime = std::max(lastFrameSeconds_, SHORTEST_STEP);
    ImGui::NewFrame();
    buildWindow();
    ImGui::Render();
    ImGui_ImplVulkan_RenderDrawData(ImGui::GetDrawData(), commandBuffer);
}

void Overlay::buildWindow() const {
    ImGui::SetNextWindowPos(ImVec2{MARGIN, MARGIN}, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.8f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;
    ImGui::Begin("Glimmerkiln", nullptr, flags);
    ImGui::TextUnformatted(deviceName_.c_str());
    ImGui::Separator();
    showFrameRate();
    ImGui::Separator();
    showPassTimes();
    ImGui::Separator();
    showModes();
    ImGui::Separator();
    showKeys();
    ImGui::End();
}

void Overlay::showFrameRate() const {
    ImGui::Text("%.1f FPS   %.1f ms per frame", stats_.fps(), stats_.meanMs());
    ImGui::TextDisabled("mean of the last %zu frames", stats_.windowFrames());
    const std::array<float, FrameStats::HISTORY>& ring = stats_.ringMs();
    const size_t count = stats_.count();
    const float longest = count == 0 ? 0.0f : *std::max_element(ring.begin(), ring.begin() + count);
    ImGui::PlotLines("##frame times", ring.data(), static_cast<int>(count), static_cast<int>(stats_.oldest()), nullptr,
                     0.0f, longest * 1.1f, ImVec2{GRAPH_WIDTH, GRAPH_HEIGHT});
    ImGui::TextDisabled("last %zu frames, longest %.1f ms", count, longest);
}

void Overlay::showPassTimes() const {
    if (!passTimes_) {
        ImGui::TextDisabled("no GPU timestamps on this device");
        return;
    }
    ImGui::TextUnformatted("GPU time per pass (ms)");
    for (const FramePassName& name : FRAME_PASS_NAMES) {
        if (const std::optional<double> ms = passTimes_->meanMs(name.pass)) {
            ImGui::Text("  %-17s %7.1f", name.label, *ms);
        } else {
            ImGui::TextDisabled("  %-17s       -", name.label);
        }
    }
}

void Overlay::showModes() const {
    ImGui::Text("Camera  %s", status_.autoCamera ? "Auto (Animation)" : "Manual");
    ImGui::Text("SSAO    %s", status_.ssaoOn ? "ON" : "OFF");
    // A scene file may name a view outside the four until C is pressed.
    if (status_.debugMode >= 0 && status_.debugMode < DEBUG_VIEW_COUNT) {
        ImGui::Text("View    %s", DEBUG_VIEW_NAMES[status_.debugMode].title);
    } else {
        ImGui::Text("View    %d", status_.debugMode);
    }
}

void Overlay::showKeys() {
    ImGui::TextUnformatted("F1    hide this overlay");
    ImGui::TextUnformatted("F12   screenshot into the working directory");
    ImGui::TextUnformatted("M     camera: path / manual");
    ImGui::TextUnformatted("O     SSAO on / off");
    ImGui::TextUnformatted("C     next debug view");
    ImGui::TextUnformatted("WASD EQ, arrows   move, look (manual)");
}

}  // namespace glk
