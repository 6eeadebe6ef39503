#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"

namespace glk {

// Sees the particle dispatch from inside its command buffer, so that a measurement can
// bracket it with commands of its own (timestamps) without a second copy of the recording.
class DispatchObserver {
public:
    virtual ~DispatchObserver() = default;
    virtual void dispatchBegins(VkCommandBuffer commandBuffer) = 0;
    virtual void dispatchEnds(VkCommandBuffer commandBuffer) = 0;
};

// Descriptor objects shared by the forward pass (sampler, texture array, blurred occlusion)
// and the particle compute pass (parameters, previous and current particle buffers, one set
// per frame in flight), all from one pool. Also records the per-frame particle dispatch.
class GlkDescriptor {
public:
    static constexpr uint32_t textureCapacity = 255;
    static constexpr uint32_t WORKGROUP_SIZE = 256;

    explicit GlkDescriptor(GlkDevice& device);

    GlkDescriptor(const GlkDescriptor&) = delete;
    GlkDescriptor& operator=(const GlkDescriptor&) = delete;

    // Writes the shared sampler and the texture array; textures beyond textureCapacity are
    // dropped with a message on standard error.
    void bindTextures(const std::vector<VkDescriptorImageInfo>& textures);
    // Writes the shared sampler and each texture into the array element its key names, so a
    // texture id is the index a draw pushes. Slots without a texture stay unwritten (the array
    // is partially bound); keys beyond the array are dropped with a message on standard error.
    void bindTextureSlots(const std::map<uint32_t, VkDescriptorImageInfo>& slots);
    void writeOcclusionImage(const VkDescriptorImageInfo& occlusion);
    // Set i reads storage buffer (i + 1) % 2 and writes storage buffer i.
    void allocateComputeSets(const std::vector<VkBuffer>& uniformBuffers, VkDeviceSize uniformRange,
                             const std::vector<VkBuffer>& storageBuffers, VkDeviceSize storageRange);
    // Begins, fills and ends the given (reset) command buffer for frame slot frameIndex.
    void recordComputeDispatch(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkPipeline pipeline,
                               uint64_t particleCount, uint64_t frameIndex, DispatchObserver* observer = nullptr);

    // Whole workgroups only: the particles past the last full group are not simulated.
    static uint32_t workgroupCount(uint64_t particleCount) {
        return static_cast<uint32_t>(particleCount / WORKGROUP_SIZE);
    }

    VkDescriptorSetLayout setLayout() const { return setLayout_.get(); }
    VkDescriptorSetLayout computeSetLayout() const { return computeSetLayout_.get(); }
    VkDescriptorPool descriptorPool() const { return descriptorPool_.get(); }
    VkDescriptorSet descriptorSet() const { return descriptorSet_; }
    const std::vector<VkDescriptorSet>& computeSets() const { return computeSets_; }

private:
    void createSetLayout();
    void createComputeSetLayout();
    void createPool();
    void allocateMainSet();
    void writeComputeSet(VkDescriptorSet set, VkBuffer uniformBuffer, VkDeviceSize uniformRange, VkBuffer inputBuffer,
                         VkBuffer outputBuffer, VkDeviceSize storageRange);

    GlkDevice* device_;
    // Destroyed in reverse: the pool (with every set from it), the main layout, the compute layout.
    Owned<VkDescriptorSetLayout> computeSetLayout_;
    Owned<VkDescriptorSetLayout> setLayout_;
    Owned<VkDescriptorPool> descriptorPool_;
    VkDescriptorSet descriptorSet_ = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> computeSets_;
};

}  // namespace glk
