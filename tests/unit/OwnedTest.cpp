/*
 * Follows Owned, the holder of a Vulkan handle, through destruction, moves, assignment and reset.
 * Every owner gets recordDestroy as its destroy function, and the tests compare the list it fills
 * with the handles they made up.
 */
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/Owned.h"

namespace glk {
namespace {

// Stand-in handles and a destroy function that records what it was given, so that ownership
// can be followed without a device.
std::vector<std::pair<VkDevice, VkSampler>> destroyed;

void recordDestroy(VkDevice device, VkSampler sampler, const VkAllocationCallbacks*) {
    destroyed.emplace_back(device, sampler);
}

// Numbers dressed as handles: they are compared and recorded but never passed to Vulkan.
VkSampler fakeSampler(uintptr_t value) { return reinterpret_cast<VkSampler>(value); }
VkDevice fakeDevice(uintptr_t value) { return reinterpret_cast<VkDevice>(value); }

using OwnedSampler = Owned<VkSampler>;

class OwnedTest : public ::testing::Test {
protected:
    // The list is a global, so it is emptied before each test to keep the counts exact.
    void SetUp() override { destroyed.clear(); }
};

TEST_F(OwnedTest, DestroysItsHandleOnceThroughItsParent) {
    { const OwnedSampler sampler{fakeDevice(7), fakeSampler(1), recordDestroy}; }
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], std::make_pair(fakeDevice(7), fakeSampler(1)));
}

TEST_F(OwnedTest, MovingHandsTheHandleOverWithoutDestroyingIt) {
    {
        OwnedSampler first{fakeDevice(7), fakeSampler(1), recordDestroy};
        OwnedSampler second{std::move(first)};
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), fakeSampler(1));
        EXPECT_TRUE(destroyed.empty());
    }
    EXPECT_EQ(destroyed.size(), 1u) << "the moved-from owner must not destroy it again";
}

TEST_F(OwnedTest, AssigningDestroysWhatWasHeldBeforeTakingTheNewHandle) {
    OwnedSampler held{fakeDevice(7), fakeSampler(1), recordDestroy};
    OwnedSampler incoming{fakeDevice(8), fakeSampler(2), recordDestroy};
    // The parent moves along with the handle: sampler 1 is destroyed at once, and the later reset
    // destroys sampler 2 through device 8, not 7.
    held = std::move(incoming);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].second, fakeSampler(1));
    EXPECT_EQ(held.get(), fakeSampler(2));
    EXPECT_EQ(held.parent(), fakeDevice(8));
    held.reset();
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(destroyed[1], std::make_pair(fakeDevice(8), fakeSampler(2)));
    held.reset();
    EXPECT_EQ(destroyed.size(), 2u) << "an empty owner destroys nothing";
}

// Both kinds of empty count: no arguments at all, and a null handle that does have a parent and a
// destroy function.
TEST_F(OwnedTest, EmptyOwnerDestroysNothing) {
    { const OwnedSampler empty; }
    { const OwnedSampler nullHandle{fakeDevice(7), VK_NULL_HANDLE, recordDestroy}; }
    EXPECT_TRUE(destroyed.empty());
}

}  // namespace
}  // namespace glk
