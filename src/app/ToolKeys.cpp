/*
 * Reports a key only when it is down now and was up in the previous update.
 */
#include "app/ToolKeys.h"

namespace glk {

ToolKeys::Keys ToolKeys::update(const Keys& down) {
    const Keys pressed{down.overlay && !previous_.overlay, down.screenshot && !previous_.screenshot};
    previous_ = down;
    return pressed;
}

}  // namespace glk
