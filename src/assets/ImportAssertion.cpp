#include "assets/ImportAssertion.h"

#include <string_view>
#include <utility>

namespace glk {

namespace {

thread_local std::optional<std::string> lastFailure;

std::string_view baseName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> ImportAssertion::takeLast() { return std::exchange(lastFailure, std::nullopt); }

void ImportAssertion::clear() { lastFailure.reset(); }

}  // namespace glk

// The library calls this on a failed assertion; its own definition aborts. This one takes its
// place in every executable that links the model import: the library binds the call at run time
// and the executable's definition comes first (see the dynamic symbol table, `nm -D`).
namespace Assimp {

void aiAssertViolation(const char* failedExpression, const char* file, int line) {
    std::string text{"the import library failed one of its own checks: "};
    text += failedExpression != nullptr ? failedExpression : "?";
    text += " (";
    text += glk::baseName(file != nullptr ? file : "?");
    text += ":" + std::to_string(line) + ")";
    glk::lastFailure = text;
    throw glk::ImportAssertion{text};
}

}  // namespace Assimp
