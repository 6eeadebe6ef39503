#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include <glm/glm.hpp>

#include "render/DrawOrder.h"
#include "scene/GlkCamera.h"
#include "scene/GlkGameObject.h"

namespace glk {
namespace {

struct DrawOrderCase {
    const char* name;
    glm::vec3 eye;
    glm::vec3 rotation;  // yaw in y, as the camera object carries it
    std::vector<glm::vec4> spheres;  // centre, radius
    std::vector<uint32_t> expected;
};

void PrintTo(const DrawOrderCase& testCase, std::ostream* out) { *out << testCase.name; }

class DrawOrderTest : public ::testing::TestWithParam<DrawOrderCase> {};

TEST_P(DrawOrderTest, NearestFarSideComesFirst) {
    const DrawOrderCase& c = GetParam();
    GlkCamera camera;
    camera.setViewFromEuler(c.eye, c.rotation);
    DrawOrder order;
    EXPECT_EQ(order.nearestFirst(c.spheres, camera.view), c.expected);
}

constexpr float HALF_TURN = 3.14159265f;

const DrawOrderCase CASES[] = {
    {"AlongTheViewFarFirstInTheList", {0, 0, 0}, {0, 0, 0}, {{0, 0, 9, 0}, {0, 0, 2, 0}, {0, 0, 5, 0}}, {1, 2, 0}},
    // Depth along the view, not distance: the one off to the side is nearer to the eye plane.
    {"DepthNotDistance", {0, 0, 0}, {0, 0, 0}, {{0, 0, 4, 0}, {6, 0, 3, 0}}, {1, 0}},
    {"BehindTheEyeFirst", {0, 0, 0}, {0, 0, 0}, {{0, 0, 1, 0}, {0, 0, -3, 0}}, {1, 0}},
    // A floor under everything, centred among the things on it, reaches furthest: last.
    {"LargeAroundSmallComesLast", {0, 0, 0}, {0, 0, 0}, {{0, 0, 5, 8}, {0, 0, 7, 1}, {0, 0, 3, 1}}, {2, 1, 0}},
    // Turned half a turn, the eye looks along -z.
    {"TurnedAround", {0, 0, 0}, {0, HALF_TURN, 0}, {{0, 0, -1, 0}, {0, 0, 5, 0}, {0, 0, -6, 0}}, {1, 0, 2}},
    // Moved: the same centres seen from beyond the last one.
    {"FromTheOtherSide", {0, 0, 10}, {0, HALF_TURN, 0}, {{0, 0, 2, 0}, {0, 0, 8, 0}, {0, 0, 5, 0}}, {1, 2, 0}},
    {"TiesKeepListOrder", {0, 0, 0}, {0, 0, 0}, {{1, 0, 4, 1}, {0, 0, 2, 1}, {-1, 0, 4, 1}, {0, 1, 3, 2}}, {1, 0, 2, 3}},
    {"Empty", {0, 0, 0}, {0, 0, 0}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Views, DrawOrderTest, ::testing::ValuesIn(CASES),
                         [](const auto& caseInfo) { return std::string{caseInfo.param.name}; });

// The order is rebuilt from scratch each frame: a shorter list after a longer one, and a
// reversed scene, come out right.
TEST(DrawOrderReuseTest, EachCallSortsItsOwnList) {
    GlkCamera camera;
    camera.setViewFromEuler(glm::vec3{0.0f}, glm::vec3{0.0f});
    DrawOrder order;
    EXPECT_EQ(order.nearestFirst({{0, 0, 3, 0}, {0, 0, 1, 0}, {0, 0, 2, 0}}, camera.view),
              (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_EQ(order.nearestFirst({{0, 0, 1, 0}, {0, 0, 3, 0}}, camera.view), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(order.nearestFirst({{0, 0, 3, 0}, {0, 0, 1, 0}}, camera.view), (std::vector<uint32_t>{1, 0}));
}

// Both object passes sort the frame's game objects; one without a model (the loader keeps the id of
// a model that failed) is a point at its translation and still takes its place.
TEST(DrawOrderReuseTest, GameObjectsWithoutModelsSortByTheirPlace) {
    GlkCamera camera;
    camera.setViewFromEuler(glm::vec3{0.0f}, glm::vec3{0.0f});
    std::vector<GlkGameObject> objects;
    for (const float z : {6.0f, -2.0f, 3.0f}) {
        objects.push_back(GlkGameObject::create());
        objects.back().transform.translation = {1.0f, 0.0f, z};
    }
    DrawOrder order;
    EXPECT_EQ(order.nearestFirst(objects, camera.view), (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_EQ(DrawOrder::boundingSphere(objects[0]), glm::vec4(1.0f, 0.0f, 6.0f, 0.0f));
}

}  // namespace
}  // namespace glk
