/*
 * Checks how a memory type is picked for an allocation, using a hand-made table instead of a real
 * device. Each case passes pickMemoryType a filter and the wanted flags, and expects either the
 * lowest matching index or a refusal by exception. A type matches when its bit is set in the
 * filter, its index is below the table's count and it has all the wanted flags.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "gpu/GlkDevice.h"

namespace glk {
namespace {

constexpr VkMemoryPropertyFlags LOCAL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags VISIBLE = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags COHERENT = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags CACHED = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
constexpr VkMemoryPropertyFlags LAZY = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;

// A table shaped like a discrete GPU's, where the choice matters (the driver here offers a
// single type that has everything). Slot 5 lies past the count: it is not a memory type, even
// though its flags would suit every request.
VkPhysicalDeviceMemoryProperties discreteTable() {
    VkPhysicalDeviceMemoryProperties table{};
    const VkMemoryPropertyFlags types[] = {
        LOCAL,                        // 0
        VISIBLE | COHERENT,           // 1
        VISIBLE | COHERENT | CACHED,  // 2
        LOCAL,                        // 3
        LOCAL | VISIBLE | COHERENT,   // 4
    };
    table.memoryTypeCount = 5;
    // The count and the types array must grow together, or this loop reads past the array.
    for (uint32_t i = 0; i < table.memoryTypeCount; ++i) {
        table.memoryTypes[i].propertyFlags = types[i];
    }
    table.memoryTypes[5].propertyFlags = LOCAL | VISIBLE | COHERENT | CACHED | LAZY;
    return table;
}

struct MemoryCase {
    const char* name;
    // Bit i allows type i: 0b11110 rules out type 0, so a device-local request moves on to type 3.
    uint32_t filter;
    VkMemoryPropertyFlags wanted;
    std::optional<uint32_t> expected;  // none: refused
};

TEST(MemoryTypeChoiceTest, LowestTypeTheFilterAllowsWithEveryRequestedFlag) {
    const MemoryCase cases[] = {
        {"device-local: the first of two", 0b11111, LOCAL, 0},
        {"filter leaves out type 0: the next device-local one", 0b11110, LOCAL, 3},
        {"host-visible alone takes a coherent type too", 0b11111, VISIBLE, 1},
        {"both flags needed, not either", 0b11111, VISIBLE | CACHED, 2},
        {"device-local and host-visible together", 0b11111, LOCAL | VISIBLE, 4},
        {"only type 4 allowed", 0b10000, VISIBLE, 4},
        {"no flags asked: the lowest allowed type", 0b01100, 0, 2},
        {"flags no type has", 0b11111, LAZY, std::nullopt},
        {"the allowed type lacks the flags", 0b00001, VISIBLE, std::nullopt},
        {"empty filter", 0, 0, std::nullopt},
        {"filter bits past the table", ~0b11111u, 0, std::nullopt},
        {"only a slot past the count has the flag", ~0u, LAZY, std::nullopt},
    };
    const VkPhysicalDeviceMemoryProperties table = discreteTable();
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways out are checked: an index returned where a refusal was expected fails in the
        // try block, and a refusal where an index was expected fails in the handler.
        try {
            const uint32_t chosen = GlkDevice::pickMemoryType(table, c.filter, c.wanted);
            EXPECT_EQ(std::optional{chosen}, c.expected);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::nullopt, c.expected) << "refused";
            EXPECT_EQ(std::string{error.what()}, "failed to find suitable memory type!");
        }
    }
}

}  // namespace
}  // namespace glk
