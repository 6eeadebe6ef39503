#pragma once

namespace glk {

// The overlay key (F1) and the screenshot key (F12). Like the mode keys, each acts once on the
// frame in which it goes down, however long it is held; unlike them, they print nothing.
class ToolKeys {
public:
    struct Keys {
        bool overlay = false;     // F1
        bool screenshot = false;  // F12
    };

    // Takes one frame's key states; returns the keys that went down in this frame.
    Keys update(const Keys& down);

private:
    Keys previous_{};
};

}  // namespace glk
