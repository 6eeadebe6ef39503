/*
 * Points the device's message sink at this object's list, then resets it to null on destruction.
 */
#include "ExpectedValidationMessages.h"

#include "gpu/GlkDevice.h"

namespace glk::test {

ExpectedValidationMessages::ExpectedValidationMessages() { GlkDevice::divertValidationMessages(&messages_); }

ExpectedValidationMessages::~ExpectedValidationMessages() { GlkDevice::divertValidationMessages(nullptr); }

}  // namespace glk::test
