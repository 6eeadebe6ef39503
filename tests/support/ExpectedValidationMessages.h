#pragma once

#include <string>
#include <vector>

namespace glk::test {

// For a test that causes validation messages on purpose: while one of these lives, the
// messages are kept here instead of being printed and failing the test. Every message outside
// its lifetime still fails the test that caused it.
class ExpectedValidationMessages {
public:
    ExpectedValidationMessages();
    ~ExpectedValidationMessages();

    ExpectedValidationMessages(const ExpectedValidationMessages&) = delete;
    ExpectedValidationMessages& operator=(const ExpectedValidationMessages&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
};

}  // namespace glk::test
