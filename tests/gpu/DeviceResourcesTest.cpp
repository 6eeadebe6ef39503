/*
 * Exercises the device's resource helpers against the real driver: choice of memory types and
 * formats, creation and copying of buffers and images, and one-time command buffers. Expected
 * choices are worked out from what Vulkan itself reports, so the tests adapt to the GPU at hand
 * and skip where it cannot show the point. Data tests write a known pattern, pass it through the
 * helper, read it back and compare bytes. Failure tests pin the exact error text, and some also
 * the Vulkan result code. The device and its command pool are shared, so a test that changes
 * shared state has to restore it.
 */
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GpuFixture.h"
#include "core/FaultInjection.h"
#include "core/VulkanError.h"

namespace glk::test {
namespace {

// Static helpers for the tests below. Those that compute an expected result ask Vulkan directly
// instead of going through the selection helpers under test, so a mistake there cannot hide
// itself.
class DeviceResourcesTest : public GpuTest {
protected:
    static VkPhysicalDeviceMemoryProperties memoryTable() {
        VkPhysicalDeviceMemoryProperties table{};
        vkGetPhysicalDeviceMemoryProperties(device().physicalDevice(), &table);
        return table;
    }

    // Builds a filter with one bit per type in the table: 3 types give (1 << 3) - 1 = 7, binary
    // 111. A full table of 32 is handled apart, because shifting a 32-bit value by 32 is
    // undefined.
    static uint32_t allTypes(const VkPhysicalDeviceMemoryProperties& table) {
        return table.memoryTypeCount == 32 ? ~0u : (1u << table.memoryTypeCount) - 1;
    }

    // True when the type has all the wanted bits; extra bits do no harm. A request of 0 therefore
    // matches any type.
    static bool typeHasFlags(const VkPhysicalDeviceMemoryProperties& table, uint32_t index,
                             VkMemoryPropertyFlags wanted) {
        return (table.memoryTypes[index].propertyFlags & wanted) == wanted;
    }

    // The reference answer to whether a selection can succeed: some type i must have bit i set in
    // the filter and also carry the wanted flags. It says nothing about which type should win.
    static bool someTypeQualifies(const VkPhysicalDeviceMemoryProperties& table, uint32_t filter,
                                  VkMemoryPropertyFlags wanted) {
        for (uint32_t i = 0; i < table.memoryTypeCount; ++i) {
            if ((filter & (1u << i)) != 0 && typeHasFlags(table, i, wanted)) {
                return true;
            }
        }
        return false;
    }

    // Holds separate feature sets for linear and optimal tiling; the tests must read the one that
    // matches the tiling they ask for.
    static VkFormatProperties formatProperties(VkFormat format) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(device().physicalDevice(), format, &properties);
        return properties;
    }

    // Passes only if the action throws a std::runtime_error, or a type derived from it, whose text
    // equals the message exactly. An exception of another type is not caught here and fails the
    // test through GoogleTest.
    static void expectError(const std::function<void()>& action, const std::string& message) {
        try {
            action();
            ADD_FAILURE() << "expected the error \"" << message << "\"";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }

    // Moves mip 0 of a colour image from UNDEFINED to TRANSFER_DST_OPTIMAL, as uploads need.
    static void makeTransferTarget(VkImage image) {
        VkCommandBuffer commands = device().beginOneTimeCommands();
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // Nothing has written to the image before and its old contents are discarded, so there is
        // no earlier access to wait for: source access 0 goes with the top-of-pipe stage.
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &barrier);
        device().submitOneTimeCommands(commands);
    }
};

// ------------------------------------------------------------------ memory types

// Which of several qualifying types wins is tried on made-up tables without a GPU; here, on the
// driver's own table, the chosen type must be one the filter allows and have what was asked.
TEST_F(DeviceResourcesTest, MemoryTypeOfTheRealTableIsAllowedAndHasTheRequestedFlags) {
    const VkPhysicalDeviceMemoryProperties table = memoryTable();
    ASSERT_GT(table.memoryTypeCount, 0u);
    const VkMemoryPropertyFlags requests[] = {
        0,
        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
    };
    // For n types this makes 1 + 2n filters: all types, each type alone, and all but one. With 3
    // types they are 7, then 1 and 6, 2 and 5, 4 and 3.
    std::vector<uint32_t> filters{allTypes(table)};
    for (uint32_t i = 0; i < table.memoryTypeCount; ++i) {
        filters.push_back(1u << i);
        filters.push_back(allTypes(table) & ~(1u << i));
    }
    for (VkMemoryPropertyFlags wanted : requests) {
        ASSERT_TRUE(someTypeQualifies(table, allTypes(table), wanted)) << "every driver offers flags " << wanted;
        for (uint32_t filter : filters) {
            SCOPED_TRACE(testing::Message() << "flags " << wanted << " filter " << filter);
            // The table decides which outcome is right for this pair, so refusals are tested as
            // well as successes. A filter naming a single type often lacks the wanted flags and
            // lands here.
            if (!someTypeQualifies(table, filter, wanted)) {
                expectError([&] { device().selectMemoryType(filter, wanted); }, "failed to find suitable memory type!");
                continue;
            }
            const uint32_t chosen = device().selectMemoryType(filter, wanted);
            // Must stop the test on failure: the index is used below as a shift count and to read
            // the table.
            ASSERT_LT(chosen, table.memoryTypeCount);
            EXPECT_NE(filter & (1u << chosen), 0u) << "type " << chosen;
            EXPECT_TRUE(typeHasFlags(table, chosen, wanted)) << "type " << chosen;
        }
    }
}

TEST_F(DeviceResourcesTest, HostVisibleAloneAcceptsATypeWithMoreFlags) {
    const VkPhysicalDeviceMemoryProperties table = memoryTable();
    const uint32_t chosen = device().selectMemoryType(allTypes(table), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_LT(chosen, table.memoryTypeCount);
    const VkMemoryPropertyFlags flags = table.memoryTypes[chosen].propertyFlags;
    EXPECT_NE(flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0u);
    // A type with exactly the requested flag cannot show that extra flags are accepted, so the
    // test is skipped, not counted as a pass.
    if (flags == VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
        GTEST_SKIP() << "the lowest host-visible type of this driver carries no other flag";
    }
    EXPECT_NE(flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0u) << "a superset of the request is accepted";
}

TEST_F(DeviceResourcesTest, MemoryTypeOutsideFilterOrTableOrFlagsIsAnError) {
    const VkPhysicalDeviceMemoryProperties table = memoryTable();
    // Looks for a flag that no type in the table has. If both candidates are absent the later one
    // is kept; either would serve, since the request only has to be impossible.
    VkMemoryPropertyFlags nobodyHas = 0;
    for (VkMemoryPropertyFlags bit : {VK_MEMORY_PROPERTY_PROTECTED_BIT, VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT}) {
        if (!someTypeQualifies(table, allTypes(table), bit)) {
            nobodyHas = bit;
        }
    }
    ASSERT_NE(nobodyHas, 0u) << "this driver has protected and lazily allocated memory";
    expectError([&] { device().selectMemoryType(allTypes(table), nobodyHas); }, "failed to find suitable memory type!");
    // Flags of 0 would suit any type, so here it is the empty filter alone that rules them all
    // out.
    expectError([&] { device().selectMemoryType(0, 0); }, "failed to find suitable memory type!");
    // Filter bits past the end of the table name no memory type.
    if (table.memoryTypeCount < 32) {
        // With 3 types the filter is ~7, so bits 3 to 31 are set and none of them has a table
        // entry. With 32 types the complement would be 0, which is the case just tested.
        expectError([&] { device().selectMemoryType(~allTypes(table), 0); }, "failed to find suitable memory type!");
    }
}

// ------------------------------------------------------------------ formats

TEST_F(DeviceResourcesTest, EarliestQualifyingFormatWinsOverALaterRicherOne) {
    const VkFormat plain = VK_FORMAT_D32_SFLOAT;
    const VkFormat rich = VK_FORMAT_R8G8B8A8_UNORM;
    const VkFormatFeatureFlags sampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    const VkFormatFeatureFlags plainFeatures = formatProperties(plain).optimalTilingFeatures;
    const VkFormatFeatureFlags richFeatures = formatProperties(rich).optimalTilingFeatures;
    ASSERT_EQ(plainFeatures & sampled, sampled);
    ASSERT_EQ(richFeatures & sampled, sampled);
    // Without this gap in features, a selection that prefers the most capable format could not be
    // told apart from one that takes the first match.
    ASSERT_GT(std::popcount(richFeatures), std::popcount(plainFeatures));

    // Both orders are needed: the first would expose a preference for the richer format, the
    // second a fixed preference for the depth format or for the last candidate.
    EXPECT_EQ(device().selectSupportedFormat({plain, rich}, VK_IMAGE_TILING_OPTIMAL, sampled), plain);
    EXPECT_EQ(device().selectSupportedFormat({rich, plain}, VK_IMAGE_TILING_OPTIMAL, sampled), rich);
}

TEST_F(DeviceResourcesTest, FormatLackingARequestedFeatureIsPassedOver) {
    const VkFormatFeatureFlags depth = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    // Makes sure the first candidate really has to be skipped. The expected answer is then the
    // middle of three, so neither taking the first entry nor taking the last would pass.
    ASSERT_EQ(formatProperties(VK_FORMAT_R8G8B8A8_UNORM).optimalTilingFeatures & depth, 0u);
    EXPECT_EQ(
        device().selectSupportedFormat({VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT},
                                       VK_IMAGE_TILING_OPTIMAL, depth),
        VK_FORMAT_D32_SFLOAT);
    // Every requested bit must be present, not just one of them.
    expectError(
        [&] {
            // The two formats cover the request only between them: the colour format lacks the
            // depth bit, and the depth format lacks the colour attachment bit. A check for any
            // overlap with the request would wrongly accept one.
            device().selectSupportedFormat({VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT}, VK_IMAGE_TILING_OPTIMAL,
                                           depth | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
        },
        "failed to find supported format!");
}

TEST_F(DeviceResourcesTest, TilingDecidesWhichFeatureSetCounts) {
    const VkFormatFeatureFlags depth = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    const VkFormatProperties properties = formatProperties(VK_FORMAT_D32_SFLOAT);
    ASSERT_EQ(properties.optimalTilingFeatures & depth, depth);
    // The two calls below differ only in tiling, so they can differ in outcome only if the linear
    // feature set lacks the depth bit.
    if ((properties.linearTilingFeatures & depth) == depth) {
        GTEST_SKIP() << "this driver also renders depth into linear images";
    }
    EXPECT_EQ(device().selectSupportedFormat({VK_FORMAT_D32_SFLOAT}, VK_IMAGE_TILING_OPTIMAL, depth),
              VK_FORMAT_D32_SFLOAT);
    expectError([&] { device().selectSupportedFormat({VK_FORMAT_D32_SFLOAT}, VK_IMAGE_TILING_LINEAR, depth); },
                "failed to find supported format!");
}

TEST_F(DeviceResourcesTest, OtherTilingOrNoCandidatesFindsNoFormat) {
    const std::vector<VkFormat> everyday{VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT};
    // No features are requested, which any format satisfies, so the refusal must come from the
    // tiling, which is neither linear nor optimal.
    expectError([&] { device().selectSupportedFormat(everyday, VK_IMAGE_TILING_DRM_FORMAT_MODIFIER_EXT, 0); },
                "failed to find supported format!");
    expectError([&] { device().selectSupportedFormat({}, VK_IMAGE_TILING_OPTIMAL, 0); },
                "failed to find supported format!");
}

// ------------------------------------------------------------------ buffers

struct BufferCase {
    // Shown in failure messages to tell which case broke.
    const char* name;
    // The purpose under test; the transfer bits needed for copying in and reading back are added
    // when the buffer is made.
    VkBufferUsageFlags usage;
    VkMemoryPropertyFlags memory;
};

TEST_F(DeviceResourcesTest, BuffersOfEveryKindHoldWhatIsCopiedIn) {
    const BufferCase cases[] = {
        {"device-local vertex", VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT},
        {"device-local index", VK_BUFFER_USAGE_INDEX_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT},
        {"device-local storage", VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT},
        {"host-visible uniform", VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
         VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT},
    };
    // Different words reveal misplaced data, and the four different bytes of 0x01020304 would
    // reveal a change of byte order.
    const uint32_t words[5] = {1, 2, 3, 0xDEADBEEF, 0x01020304};
    HostBuffer source{device(), sizeof(words), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, words};
    for (const BufferCase& c : cases) {
        const GpuBuffer buffer = device().makeBuffer(
            sizeof(words), c.usage | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, c.memory);
        ASSERT_NE(buffer.memory(), VK_NULL_HANDLE) << c.name;
        // Device-local memory may not be mappable by the host, so the data goes in and comes out
        // through GPU copies.
        device().copyBufferToBuffer(source.buffer(), buffer.buffer(), sizeof(words));
        const std::vector<uint8_t> back = readBuffer(device(), buffer.buffer(), sizeof(words));
        ASSERT_EQ(back.size(), sizeof(words)) << c.name;
        EXPECT_EQ(std::memcmp(back.data(), words, sizeof(words)), 0) << c.name;
    }
}

TEST_F(DeviceResourcesTest, BufferCopyWritesOnlyTheGivenSizeFromOffsetZero) {
    const std::vector<uint8_t> pattern{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // 0xEE does not occur in the pattern of 1 to 16, so any byte the copy leaves alone can be
    // recognised. Copying 6 of 16 bytes must leave ten of them.
    const std::vector<uint8_t> filler(pattern.size(), 0xEE);
    HostBuffer source{device(), pattern.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, pattern.data()};
    HostBuffer target{device(), filler.size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT, filler.data()};
    device().copyBufferToBuffer(source.buffer(), target.buffer(), 6);
    const std::vector<uint8_t> expected{1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(target.contents(), expected);
}

TEST_F(DeviceResourcesTest, UniformOrStorageBufferThatCannotBeCreatedReportsTheVertexBufferMessage) {
    // Larger than any buffer this driver can make (its buffers are limited to 32-bit sizes).
    const VkDeviceSize tooLarge = VkDeviceSize{1} << 40;
    for (VkBufferUsageFlags usage : {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT}) {
        try {
            device().makeBuffer(tooLarge, usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
            ADD_FAILURE() << "a buffer of 2^40 bytes was made";
        } catch (const VulkanError& error) {
            // The text names a vertex buffer whatever the usage, so the usage cannot be read from
            // the message.
            EXPECT_STREQ(error.what(), "failed to create vertex buffer!");
            // The driver's own refusal travels with the fixed line.
            EXPECT_LT(error.result(), 0) << error.result();
        }
    }
}

// Each creation step of the buffer, image and upload helpers, refused in turn: the step's own
// line, with the refusal's result code.
struct RefusedStep {
    const char* name;
    uint64_t creation;  // counted from 1 within the helper
    const char* message;
};

TEST_F(DeviceResourcesTest, RefusedCreationStepsReportTheirOwnLineAndResult) {
    // Without injection each helper would simply succeed, and every case would fail with "nothing
    // was refused".
    if (!FaultInjection::AVAILABLE) {
        GTEST_SKIP() << "this build has no fault injection";
    }
    // Four 32-bit texels are 16 bytes, exactly the 2 x 2 RGBA image described below.
    const uint32_t texels[4] = {1, 2, 3, 4};
    const VkImageCreateInfo imageInfo =
        GlkDevice::imageInfo2D(VK_FORMAT_R8G8B8A8_UNORM, {2, 2}, VK_IMAGE_USAGE_SAMPLED_BIT);
    const std::function<void()> makeBuffer = [&] {
        device().makeBuffer(sizeof(texels), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    };
    const std::function<void()> makeImage = [&] { device().makeImage(imageInfo, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT); };
    const std::function<void()> uploadBuffer = [&] {
        device().uploadBuffer(texels, sizeof(texels), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    };
    const std::function<void()> uploadImage = [&] { device().uploadImage(imageInfo, texels, sizeof(texels)); };
    // An upload creates its staging buffer and memory (1 and 2), the destination and its memory (3
    // and 4), then the command buffer (5). Adding or reordering a creation in a helper shifts
    // these numbers, and the table must follow.
    const struct {
        // A reference, not a copy: the named functions above must outlive the table.
        const std::function<void()>& action;
        RefusedStep step;
    } cases[] = {
        {makeBuffer, {"buffer", 1, "failed to create vertex buffer!"}},
        {makeBuffer, {"buffer memory", 2, "failed to allocate vertex buffer memory!"}},
        {makeImage, {"image", 1, "failed to create image!"}},
        {makeImage, {"image memory", 2, "failed to allocate image memory!"}},
        {uploadBuffer, {"upload staging memory", 2, "failed to allocate vertex buffer memory!"}},
        {uploadBuffer, {"upload destination memory", 4, "failed to allocate vertex buffer memory!"}},
        {uploadBuffer, {"upload commands", 5, "failed to allocate one-time command buffer!"}},
        {uploadImage, {"image upload destination", 3, "failed to create image!"}},
        {uploadImage, {"image upload commands", 5, "failed to allocate one-time command buffer!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step.name);
        // Set immediately before the action so that no other creation comes between the two.
        FaultInjection::failCreation(c.step.creation);
        try {
            c.action();
            ADD_FAILURE() << "nothing was refused";
        } catch (const VulkanError& error) {
            // These checks must not end the test early, because the reset after the catch block
            // still has to run.
            EXPECT_STREQ(error.what(), c.step.message);
            EXPECT_EQ(error.result(), VK_ERROR_OUT_OF_DEVICE_MEMORY);
        }
        // Steps count from 1, so 0 refuses nothing. It clears a refusal that never came due, which
        // could otherwise strike a later case or test.
        FaultInjection::failCreation(0);
    }
}

// ------------------------------------------------------------------ images and one-time commands

struct UploadCase {
    uint32_t width;
    uint32_t height;
};

TEST_F(DeviceResourcesTest, ImageUploadPlacesEveryTexelWhereItBelongs) {
    // A non-square image as well, so that swapped width and height would show.
    for (const UploadCase c : {UploadCase{4, 4}, UploadCase{5, 3}}) {
        std::vector<uint8_t> texels(size_t{c.width} * c.height * 4);
        for (size_t i = 0; i < texels.size(); ++i) {
            // Multiplying by the odd number 7 keeps the first 256 values distinct modulo 256: byte
            // 0 is 3, byte 36 is 255, byte 37 wraps to 6. The images take 64 and 60 bytes, so no
            // value repeats and any misplaced byte shows.
            texels[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        HostBuffer staging{device(), texels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, texels.data()};

        // Transfer destination is needed for the upload and transfer source for the read-back.
        const VkImageCreateInfo info = GlkDevice::imageInfo2D(
            VK_FORMAT_R8G8B8A8_UNORM, {c.width, c.height},
            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
        const GpuImage image = device().makeImage(info, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        ASSERT_NE(image.memory(), VK_NULL_HANDLE);

        // Has to precede the copy: a new image is in the undefined layout, which a copy cannot
        // write to.
        makeTransferTarget(image.image());
        device().copyBufferIntoImage(staging.buffer(), image.image(), c.width, c.height, 1);
        // The layout passed is the one the image was put in before the copy, so this relies on the
        // copy leaving it unchanged. The final 4 is the number of bytes per texel.
        const std::vector<uint8_t> back =
            readImage(device(), image.image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, c.width, c.height, 4);
        EXPECT_EQ(back, texels) << c.width << "x" << c.height;
    }
}

TEST_F(DeviceResourcesTest, OneTimeCommandsHaveFinishedWhenSubmitReturns) {
    // Starting from zeros means a fill that has not finished shows up as a wrong word.
    const std::vector<uint8_t> zeros(4096, 0);
    HostBuffer target{device(), zeros.size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT, zeros.data()};
    VkCommandBuffer commands = device().beginOneTimeCommands();
    ASSERT_NE(commands, VK_NULL_HANDLE);
    // Fills the whole buffer, 4096 / 4 = 1024 words, so there is a stretch of work to be caught
    // unfinished.
    vkCmdFillBuffer(commands, target.buffer(), 0, VK_WHOLE_SIZE, 0xA5C3E1F0);
    device().submitOneTimeCommands(commands);
    // No wait of our own: the host reads right away.
    const std::vector<uint8_t> bytes = target.contents();
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = 0;
        // Copied out because a byte vector should not be read through a uint32_t pointer.
        std::memcpy(&word, &bytes[i], 4);
        // Stops at the first wrong word, so a failed fill does not report up to 1024 times.
        ASSERT_EQ(word, 0xA5C3E1F0u) << "at byte " << i;
    }
}

TEST_F(DeviceResourcesTest, ComputeCommandBuffersAreDistinctAndRecordable) {
    const std::vector<VkCommandBuffer> buffers = device().allocateComputeCommandBuffers(2);
    // Stops the test on a wrong count, since both elements are indexed below and exactly two are
    // freed at the end.
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_NE(buffers[0], VK_NULL_HANDLE);
    EXPECT_NE(buffers[1], VK_NULL_HANDLE);
    EXPECT_NE(buffers[0], buffers[1]);
    for (VkCommandBuffer buffer : buffers) {
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        EXPECT_EQ(vkBeginCommandBuffer(buffer, &begin), VK_SUCCESS);
        // The buffers are recorded empty and never submitted, so the GPU is not using them and
        // they can be freed without a wait.
        EXPECT_EQ(vkEndCommandBuffer(buffer), VK_SUCCESS);
    }
    // The pool is shared by the whole test process; give them back.
    vkFreeCommandBuffers(device().logicalDevice(), device().commandPool(), 2, buffers.data());
}

}  // namespace
}  // namespace glk::test
