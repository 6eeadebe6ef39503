/*
 * Builds the Vulkan descriptor layouts, one pool and the sets for two users: a main set read by
 * fragment shaders and a pair of compute sets for the particle step. The constructor creates the
 * layouts, the pool and the main set, but leaves that set's contents to bindTextures or
 * bindTextureSlots and to writeOcclusionImage. The compute sets come later through
 * allocateComputeSets, once their buffers exist, and recordComputeDispatch may be called only
 * after that. The two compute sets use the same pair of storage buffers in swapped roles, so
 * alternating frame slots pass the particle state back and forth.
 */
#include "pipeline/GlkDescriptor.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "core/VkCheck.h"

namespace glk {

// The order matters: allocateMainSet needs both setLayout_ and descriptorPool_. Only a pointer to
// the device is kept, so the device must outlive this object.
GlkDescriptor::GlkDescriptor(GlkDevice& device) : device_{&device} {
    createSetLayout();
    createComputeSetLayout();
    createPool();
    allocateMainSet();
}

namespace {

// With no immutable samplers in the layout, sampler bindings get their sampler from a descriptor
// write.
VkDescriptorSetLayoutBinding layoutBinding(uint32_t binding, VkDescriptorType type, uint32_t count,
                                           VkShaderStageFlags stages) {
    VkDescriptorSetLayoutBinding result{};
    result.binding = binding;
    result.descriptorType = type;
    result.descriptorCount = count;
    result.stageFlags = stages;
    result.pImmutableSamplers = nullptr;
    return result;
}

// Leaves pImageInfo and pBufferInfo null; the caller must set the one that fits the type before
// passing the write to vkUpdateDescriptorSets. The target is array element 0 unless the caller
// changes dstArrayElement.
VkWriteDescriptorSet setWrite(VkDescriptorSet set, uint32_t binding, VkDescriptorType type, uint32_t count) {
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.dstArrayElement = 0;
    write.descriptorCount = count;
    write.descriptorType = type;
    return write;
}

}  // namespace

// Binding 0 is one sampler for the whole texture array at binding 1, while binding 2 carries its
// own sampler with the image. The numbers and types must agree with the writes in bindTextureSlots
// and writeOcclusionImage.
void GlkDescriptor::createSetLayout() {
    const std::array<VkDescriptorSetLayoutBinding, 3> bindings{
        layoutBinding(0, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT),
        layoutBinding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, textureCapacity, VK_SHADER_STAGE_FRAGMENT_BIT),
        layoutBinding(2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT),
    };
    // A scene rarely fills the texture array, and the occlusion image arrives only when the
    // frame loop starts, so both may be left (partly) unwritten.
    const std::array<VkDescriptorBindingFlags, 3> flags{
        0,
        VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT,
        VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT,
    };
    // Flags are matched to bindings by position, so both arrays must keep the same length and
    // order. Binding 0 has no flag and must therefore be written before a shader uses it.
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo{};
    flagsInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
    flagsInfo.bindingCount = static_cast<uint32_t>(flags.size());
    flagsInfo.pBindingFlags = flags.data();

    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    // Without this link the flags are ignored and the unwritten descriptors would no longer be
    // allowed.
    info.pNext = &flagsInfo;
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    setLayout_ = device_->create(info, "failed to create descriptor set layout!");
    device_->nameObject(setLayout_, "main descriptor set layout");
}

// Binding 0 holds the parameters, 1 the particles read and 2 the particles written, in the order
// writeComputeSet fills them.
void GlkDescriptor::createComputeSetLayout() {
    const std::array<VkDescriptorSetLayoutBinding, 3> bindings{
        layoutBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT),
        layoutBinding(1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT),
        layoutBinding(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT),
    };
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    computeSetLayout_ = device_->create(info, "failed to create compute descriptor set layout!");
    device_->nameObject(computeSetLayout_, "particle compute descriptor set layout");
}

// Sized for one main set and two compute sets: each compute set takes 1 uniform and 2 storage
// buffers, which gives the 2 and 4 below. A further set, or another buffer in the compute layout,
// needs these counts raised.
void GlkDescriptor::createPool() {
    const std::array<VkDescriptorPoolSize, 5> sizes{{
        {VK_DESCRIPTOR_TYPE_SAMPLER, 1},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, textureCapacity},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4},
    }};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Without the free-descriptor-set flag, sets cannot be returned one by one; they go when the
    // pool is reset or destroyed.
    info.flags = 0;
    // An upper limit of 255 + 2 = 257 sets; the descriptor counts above run out well before it.
    info.maxSets = textureCapacity + 2;
    info.poolSizeCount = static_cast<uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    descriptorPool_ = device_->create(info, "failed to create descriptor pool!");
    device_->nameObject(descriptorPool_, "main descriptor pool");
}

// The new set has undefined contents until the bind and write methods fill it.
void GlkDescriptor::allocateMainSet() {
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = descriptorPool_.get();
    info.descriptorSetCount = 1;
    info.pSetLayouts = setLayout_.address();
    vkCheckCreation([&] { return vkAllocateDescriptorSets(device_->logicalDevice(), &info, &descriptorSet_); },
                    "failed to allocate descriptor set!");
    device_->nameObject(descriptorSet_, "main descriptor set");
}

// Uses each texture's position in the list as its slot. An empty list still leads to a write of
// the shared sampler.
void GlkDescriptor::bindTextures(const std::vector<VkDescriptorImageInfo>& textures) {
    if (textures.size() > textureCapacity) {
        std::cerr << "too many textures: " << textures.size() << " given, only the first " << textureCapacity
                  << " are bound" << std::endl;
    }
    std::map<uint32_t, VkDescriptorImageInfo> slots;
    // With 300 textures, indices 0 to 254 are kept and 255 to 299 dropped, so the range check in
    // bindTextureSlots does not trigger from here.
    for (uint32_t i = 0; i < std::min<size_t>(textures.size(), textureCapacity); ++i) {
        slots.emplace(i, textures[i]);
    }
    bindTextureSlots(slots);
}

// Collects the sampler and the textures into one update call. The set must not be in use by
// pending command buffers, since its layout does not ask for update-after-bind.
void GlkDescriptor::bindTextureSlots(const std::map<uint32_t, VkDescriptorImageInfo>& slots) {
    VkDescriptorImageInfo samplerInfo{};
    samplerInfo.sampler = device_->sharedSampler();
    samplerInfo.imageView = VK_NULL_HANDLE;
    samplerInfo.imageLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    // The sampler write comes first and does not depend on the slots, so it is made even when the
    // map is empty.
    std::vector<VkWriteDescriptorSet> writes{setWrite(descriptorSet_, 0, VK_DESCRIPTOR_TYPE_SAMPLER, 1)};
    writes.front().pImageInfo = &samplerInfo;
    for (const auto& [slot, info] : slots) {
        // Map keys ascend, so once one is out of range the rest are too and the loop can stop.
        // Slot 254 is the last valid one; the writes gathered so far still go through.
        if (slot >= textureCapacity) {
            std::cerr << "texture slot " << slot << " is beyond the " << textureCapacity
                      << " the array holds; that texture and any after it are not bound" << std::endl;
            break;
        }
        VkWriteDescriptorSet write = setWrite(descriptorSet_, 1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1);
        write.dstArrayElement = slot;
        // Points at the entry inside the caller's map, not at a loop copy, so the address still
        // holds when the update runs after the loop.
        write.pImageInfo = &info;
        writes.push_back(write);
    }
    vkUpdateDescriptorSets(device_->logicalDevice(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

// Binding 2 is a combined image sampler, so the info must bring a sampler as well as the view and
// its layout. As with the textures, the main set must not be in use by pending work.
void GlkDescriptor::writeOcclusionImage(const VkDescriptorImageInfo& occlusion) {
    VkWriteDescriptorSet write = setWrite(descriptorSet_, 2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1);
    write.pImageInfo = &occlusion;
    vkUpdateDescriptorSets(device_->logicalDevice(), 1, &write, 0, nullptr);
}

// Both vectors need at least two buffers, as elements 0 and 1 are read unchecked. The pool holds
// enough descriptors for one such call.
void GlkDescriptor::allocateComputeSets(const std::vector<VkBuffer>& uniformBuffers, VkDeviceSize uniformRange,
                                        const std::vector<VkBuffer>& storageBuffers, VkDeviceSize storageRange) {
    // One layout entry is needed per set; repeating the same one lets either set be bound with the
    // same pipeline layout.
    const std::array<VkDescriptorSetLayout, 2> layouts{computeSetLayout_.get(), computeSetLayout_.get()};
    computeSets_.resize(layouts.size());
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = descriptorPool_.get();
    info.descriptorSetCount = static_cast<uint32_t>(layouts.size());
    info.pSetLayouts = layouts.data();
    vkCheckCreation([&] { return vkAllocateDescriptorSets(device_->logicalDevice(), &info, computeSets_.data()); },
                    "failed to allocate compute descriptor sets!");
    for (size_t slot = 0; slot < computeSets_.size(); ++slot) {
        device_->nameObject(computeSets_[slot], "frame", slot, "particle compute descriptor set");
    }

    // Each slot reads what the other slot wrote last frame and writes its own buffer, which
    // that frame's particle draw then uses as vertex buffer.
    writeComputeSet(computeSets_[0], uniformBuffers[0], uniformRange, storageBuffers[1], storageBuffers[0],
                    storageRange);
    writeComputeSet(computeSets_[1], uniformBuffers[1], uniformRange, storageBuffers[0], storageBuffers[1],
                    storageRange);
}

// The ranges start at offset 0, so each buffer must be at least as large as the range given for
// it.
void GlkDescriptor::writeComputeSet(VkDescriptorSet set, VkBuffer uniformBuffer, VkDeviceSize uniformRange,
                                    VkBuffer inputBuffer, VkBuffer outputBuffer, VkDeviceSize storageRange) {
    const std::array<VkDescriptorBufferInfo, 3> buffers{{
        {uniformBuffer, 0, uniformRange},
        {inputBuffer, 0, storageRange},
        {outputBuffer, 0, storageRange},
    }};
    std::array<VkWriteDescriptorSet, 3> writes{
        setWrite(set, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1),
        setWrite(set, 1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1),
        setWrite(set, 2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1),
    };
    // Index i is both the binding number and the position in buffers, so the two arrays must stay
    // in the same order.
    for (size_t i = 0; i < writes.size(); ++i) {
        writes[i].pBufferInfo = &buffers[i];
    }
    vkUpdateDescriptorSets(device_->logicalDevice(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

// The layout must be compatible with computeSetLayout() at set 0. frameIndex is the slot, 0 or 1,
// not a running frame count, because it indexes computeSets_ unchecked.
void GlkDescriptor::recordComputeDispatch(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkPipeline pipeline,
                                          uint64_t particleCount, uint64_t frameIndex, DispatchObserver* observer) {
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    vkCheck(vkBeginCommandBuffer(commandBuffer, &beginInfo), "failed to begin recording compute command buffer!");
    if (observer != nullptr) {
        observer->dispatchBegins(commandBuffer);
    }
    // This step reads the buffer the previous frame's step wrote and writes the one it read.
    // Only the graphics submission waits for a step's semaphore, so the two steps are ordered
    // here, after everything earlier on the queue.
    VkMemoryBarrier afterPreviousStep{};
    afterPreviousStep.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    afterPreviousStep.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    afterPreviousStep.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    // A barrier recorded outside a render pass also covers commands submitted earlier to the same
    // queue, which is how it reaches the previous frame's command buffer.
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0,
                         1, &afterPreviousStep, 0, nullptr, 0, nullptr);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &computeSets_[frameIndex], 0,
                            nullptr);
    // For 1000 particles this is 1000 / 256 = 3 groups, or 768 particles. Below 256 the count is
    // 0, which is a valid dispatch that does no work.
    vkCmdDispatch(commandBuffer, workgroupCount(particleCount), 1, 1);
    if (observer != nullptr) {
        observer->dispatchEnds(commandBuffer);
    }
    vkCheck(vkEndCommandBuffer(commandBuffer), "failed to record compute command buffer!");
}

}  // namespace glk
