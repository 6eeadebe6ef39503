/*
 * Hands out object ids from a file-local counter that starts at zero.
 */
#include "scene/GlkGameObject.h"

namespace glk {

namespace {
uint32_t nextObjectId = 0;
}  // namespace

uint32_t takeNextObjectId() {
    return nextObjectId++;
}

GlkGameObject GlkGameObject::create() {
    return GlkGameObject{takeNextObjectId()};
}

}  // namespace glk
