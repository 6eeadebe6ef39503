#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <string>

#include "E2eChecks.h"
#include "E2eHarness.h"
#include "FixtureFiles.h"
#include "PixelStats.h"
#include "PrivateDisplay.h"
#include "RunDirectory.h"

namespace glk::test {
namespace {

// The camera starts inside a closed box, 12 units wide and 6 high, looking down its length at
// the front wall 12 units ahead (+z); all six walls but the back one are in view. The side walls
// stand 6 units away, so that a key held across one very slow frame (a sanitizer build, a
// loaded machine) cannot carry the camera through one of them. The normals view
// colours each wall by its own direction, so the share of the window each wall covers says
// where the camera is and where it looks. The box stands away from the particle emitter, whose
// flame its walls hide.
constexpr float CAMERA_Z = 20.0f;
enum Wall { FRONT, BACK, RIGHT, LEFT, FLOOR, CEILING, WALLS };
const char* const WALL_NAMES[WALLS] = {"front", "back", "right", "left", "floor", "ceiling"};
// As the normals view shows them, each wall's normal facing into the box: front (0, 0, -1),
// back (0, 0, 1), right (-1, 0, 0), left (1, 0, 0), floor (0, -1, 0) and ceiling (0, 1, 0),
// mapped from -1..1 to 0..255; up is -y.
const int WALL_COLOURS[WALLS][3] = {{128, 128, 0},   {128, 128, 255}, {0, 128, 128},
                                    {255, 128, 128}, {128, 0, 128},   {128, 255, 128}};

// Twelve triangles, two per wall. The import mirrors z, so the file's z is the negated world z.
std::string boxObj() {
    const float h = 3.0f;
    const float w = 6.0f;
    std::string obj;
    for (float z : {CAMERA_Z + 12.0f, CAMERA_Z - h}) {
        for (float y : {-h, h}) {
            for (float x : {-w, w}) {
                obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(-z) + "\n";
            }
        }
    }
    // Each wall's normal facing into the box, z negated like the positions.
    obj += "vn 0 0 1\nvn 0 0 -1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n";
    // Vertices: index 1 + (x > 0) + 2 (y > 0) + 4 (z < 0), in world terms.
    const int quads[WALLS][4] = {{1, 2, 4, 3}, {5, 6, 8, 7}, {2, 6, 8, 4}, {1, 5, 7, 3}, {3, 4, 8, 7}, {1, 2, 6, 5}};
    for (int wall = 0; wall < WALLS; ++wall) {
        const int* q = quads[wall];
        const std::string n = "//" + std::to_string(wall + 1);
        const auto corner = [&](int i) { return " " + std::to_string(q[i]) + n; };
        obj += "f" + corner(0) + corner(1) + corner(2) + "\n";
        obj += "f" + corner(0) + corner(2) + corner(3) + "\n";
    }
    return obj;
}

std::array<double, WALLS> wallShares(const PixelImage& image) {
    std::array<double, WALLS> shares{};
    for (int wall = 0; wall < WALLS; ++wall) {
        const int* colour = WALL_COLOURS[wall];
        shares[wall] = fractionWhere(image, [colour](const uint8_t* rgb) {
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int{rgb[c]} - colour[c]) > 12) {
                    return false;
                }
            }
            return true;
        });
    }
    return shares;
}

std::string describeShares(const std::array<double, WALLS>& shares) {
    std::string text;
    for (int wall = 0; wall < WALLS; ++wall) {
        text += std::string{WALL_NAMES[wall]} + " " + std::to_string(shares[wall]) + " ";
    }
    return text;
}

double largestChange(const std::array<double, WALLS>& a, const std::array<double, WALLS>& b) {
    double largest = 0.0;
    for (int wall = 0; wall < WALLS; ++wall) {
        largest = std::max(largest, std::abs(a[wall] - b[wall]));
    }
    return largest;
}

// Each key is held only until the view starts to change, so that even slow frames move the
// camera a little; once the view has settled, the wall the key should bring into view must
// cover a larger share of the window than before (for S, the wall ahead a smaller one).
// Moving or turning towards a wall brings more of it into view.
// Keys come in opposite pairs, so the camera stays near where it started. The screen is small
// so that frames, and with them the time a key is held, stay short.
TEST(FreeLookTest, MoveAndTurnKeysTakeTheViewTheWayTheySay) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    RunDirectory directory;
    directory.linkShaders();
    const std::filesystem::path fixtures = std::filesystem::path{directory.path()} / "fixtures";
    std::filesystem::create_directories(fixtures);
    writeTextFile(fixtures / "box.obj", boxObj());
    directory.writeScene(R"(<Scene>
  <Settings><AutoCamera enabled="false"/><SSAO enabled="false"/><DebugMode value="2"/></Settings>
  <Camera><Transform><Translation x="0" y="0" z=")" +
                         std::to_string(CAMERA_Z) + R"("/><Rotation x="0" y="0" z="0"/></Transform></Camera>
  <GameObject model="fixtures/box.obj"/>
</Scene>
)");
    PrivateDisplay screen{480, 270};
    ScopedEnvironment display{"DISPLAY", screen.name()};
    E2eHarness program{directory.options()};
    ASSERT_TRUE(program.waitForLine("================"));
    ASSERT_TRUE(program.waitForWindow());
    const Capture start = captureUntil(program, "freelook-start", [](const PixelImage& image) {
        const auto shares = wallShares(image);
        return shares[FRONT] > 0.1 && shares[FLOOR] > 0.1 && shares[CEILING] > 0.1 && shares[RIGHT] > 0.1;
    });
    ASSERT_TRUE(start.accepted) << describeShares(wallShares(start.image));

    const struct {
        const char* name;
        unsigned long keysym;
        Wall grows;
        bool shrinks;  // the wall's share falls instead
    } keys[] = {
        {"W", XK_w, FRONT, false},         {"S", XK_s, FRONT, true},        {"D", XK_d, RIGHT, false},
        {"A", XK_a, LEFT, false},          {"E", XK_e, CEILING, false},     {"Q", XK_q, FLOOR, false},
        {"Right", XK_Right, RIGHT, false}, {"Left", XK_Left, LEFT, false}, {"Up", XK_Up, CEILING, false},
        {"Down", XK_Down, FLOOR, false},
    };
    std::array<double, WALLS> before = wallShares(start.image);
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        const std::string name = std::string{"freelook-"} + key.name;
        const auto moving = program.holdKeyUntil(key.keysym, name, [&](const PixelImage& image) {
            return largestChange(wallShares(image), before) > 0.005;
        });
        ASSERT_TRUE(moving.has_value()) << "the view did not change; before: " << describeShares(before);
        std::array<double, WALLS> previous{};
        const Capture settled = captureUntil(program, name + "-settled", [&](const PixelImage& image) {
            const auto shares = wallShares(image);
            const bool still = largestChange(shares, previous) < 0.0005;
            previous = shares;
            return still;
        });
        ASSERT_TRUE(settled.accepted) << "the view kept changing after the key was released";
        const auto after = wallShares(settled.image);
        if (key.shrinks) {
            EXPECT_LT(after[key.grows], before[key.grows]) << "the " << WALL_NAMES[key.grows] << " wall should shrink";
        } else {
            EXPECT_GT(after[key.grows], before[key.grows]) << "the " << WALL_NAMES[key.grows] << " wall should grow";
        }
        EXPECT_GT(largestChange(after, before), 0.002) << describeShares(before) << "-> " << describeShares(after);
        before = after;
    }
    closeAndExpectCleanExit(program);
}

}  // namespace
}  // namespace glk::test
