#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/glm.hpp>

#include "gpu/GlkDevice.h"
#include "render/DeferredRenderSystem.h"
#include "render/GBuffer.h"
#include "render/SsaoResources.h"
#include "scene/GlkCamera.h"
#include "scene/GlkGameObject.h"

namespace glk::test {

struct GTexel {
    glm::vec4 position{0.0f};
    glm::vec4 normal{0.0f};
};

// What the G-buffer and the two occlusion targets hold after a frame, read back to the host.
struct DeferredImages {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<GTexel> gbuffer;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> blurred;

    const GTexel& texel(uint32_t x, uint32_t y) const { return gbuffer[size_t{y} * width + x]; }
    uint8_t rawAt(uint32_t x, uint32_t y) const { return raw[size_t{y} * width + x]; }
    uint8_t blurredAt(uint32_t x, uint32_t y) const { return blurred[size_t{y} * width + x]; }
};

// The G-buffer, the SSAO resources and the deferred render system on small targets, with the
// three off-screen passes recorded as a frame with SSAO on records them.
class DeferredFrame {
public:
    DeferredFrame(GlkDevice& device, VkExtent2D extent);
    ~DeferredFrame();
    DeferredFrame(const DeferredFrame&) = delete;
    DeferredFrame& operator=(const DeferredFrame&) = delete;

    // Geometry, SSAO and blur passes in one command buffer, submitted and waited for.
    void render(const std::vector<GlkGameObject>& objects, const GlkCamera& camera) const;
    void recordGeometryPass(VkCommandBuffer commandBuffer, const std::vector<GlkGameObject>& objects,
                            const GlkCamera& camera) const;

    // Only the two occlusion targets (the G-buffer may not have been written yet).
    DeferredImages readOcclusion() const;
    DeferredImages readAll() const;

    VkExtent2D extent() const { return extent_; }
    const SsaoResources& ssao() const { return *ssao_; }
    const DeferredRenderSystem& system() const { return *system_; }

private:
    GlkDevice& device_;
    VkExtent2D extent_;
    std::unique_ptr<GBuffer> gbuffer_;
    std::unique_ptr<SsaoResources> ssao_;
    std::unique_ptr<DeferredRenderSystem> system_;
};

}  // namespace glk::test
