#include "assets/GltfScreen.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace glk {

namespace {

using nlohmann::json;

constexpr uint64_t SATURATED = UINT64_MAX / 2;

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return std::min(SATURATED, a + b); }

// The deepest nesting of arrays and objects in the text, outside strings.
size_t jsonNesting(std::string_view text) {
    size_t depth = 0;
    size_t deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

struct Parsed {
    json document;
    bool duplicateKey = false;
    bool notUtf8 = false;
};

// The readers' JSON parser stops at the first NUL (it reads the text as a C string) and takes
// the first of two equal keys; this one would take the last, so a document with such keys is
// refused rather than judged by a value the readers never see.
Parsed parse(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    Parsed parsed;
    std::vector<std::set<std::string>> keys;
    const json::parser_callback_t callback = [&](int, json::parse_event_t event, json& value) {
        if (event == json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == json::parse_event_t::object_end && !keys.empty()) {
            keys.pop_back();
        } else if (event == json::parse_event_t::key && !keys.empty() && !keys.back().insert(value.get<std::string>()).second) {
            parsed.duplicateKey = true;
        }
        return true;
    };
    try {
        parsed.document = json::parse(text.begin(), text.end(), callback);
    } catch (const json::exception& error) {
        // The readers' parser does not check the encoding of strings.
        parsed.notUtf8 = std::string_view{error.what()}.find("UTF-8") != std::string_view::npos;
        parsed.document = json{};
    }
    return parsed;
}

std::optional<double> number(const json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

// A declared length as written: a whole number, or (far beyond any file) in exponent form.
std::string lengthText(double length) {
    if (length < 1e19) {
        return std::to_string(static_cast<uint64_t>(length));
    }
    std::ostringstream text;
    text << length;
    return text.str();
}

// How many bytes a data: URI holds once decoded, at most.
uint64_t dataUriBytes(std::string_view uri) {
    const size_t comma = uri.find(',');
    if (comma == std::string_view::npos) {
        return 0;
    }
    const std::string_view header = uri.substr(0, comma);
    const uint64_t payload = uri.size() - comma - 1;
    const bool base64 = header.size() >= 7 && header.substr(header.size() - 7) == ";base64";
    return base64 ? (payload * 3 + 3) / 4 : payload;
}

// Buffers are an array in 2.0 and an object keyed by id in 1.0; so are nodes and scenes.
std::vector<std::pair<std::string, const json*>> entries(const json& document, const char* key) {
    std::vector<std::pair<std::string, const json*>> found;
    if (!document.is_object() || !document.contains(key)) {
        return found;
    }
    const json& collection = document.at(key);
    if (collection.is_array()) {
        for (size_t i = 0; i < collection.size(); ++i) {
            found.emplace_back(std::to_string(i), &collection[i]);
        }
    } else if (collection.is_object()) {
        for (const auto& [id, value] : collection.items()) {
            found.emplace_back(id, &value);
        }
    }
    return found;
}

std::optional<std::string> bufferRefusal(const json& document, uint64_t binaryChunkBytes,
                                         const GltfScreen::NamedFileSize& namedFileSize) {
    for (const auto& [id, buffer] : entries(document, "buffers")) {
        const std::optional<double> declared = number(*buffer, "byteLength");
        if (!declared || *declared <= 0) {
            continue;
        }
        std::optional<uint64_t> held;
        const auto uri = buffer->find("uri");
        if (uri == buffer->end() || !uri->is_string() || id == "binary_glTF") {
            held = binaryChunkBytes;  // the GLB's own binary chunk (1.0 names it by this id)
        } else if (const std::string& text = uri->get_ref<const std::string&>(); text.starts_with("data:")) {
            held = dataUriBytes(text);
        } else if (namedFileSize) {
            held = namedFileSize(text);
        }
        if (held && *declared > static_cast<double>(*held)) {
            return "glTF buffer " + id + " declares " + lengthText(*declared) + " bytes but its data holds " +
                   std::to_string(*held);
        }
    }
    return std::nullopt;
}

// The node hierarchy as indices; a child named by an id or index that is no node is left out
// (the readers refuse it themselves).
std::vector<std::vector<size_t>> childLists(const std::vector<std::pair<std::string, const json*>>& nodes,
                                            const std::map<std::string, size_t>& indexOf) {
    std::vector<std::vector<size_t>> children(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const json& node = *nodes[i].second;
        if (!node.is_object() || !node.contains("children") || !node.at("children").is_array()) {
            continue;
        }
        for (const json& child : node.at("children")) {
            const std::string key = child.is_string() ? child.get<std::string>()
                                    : child.is_number_unsigned() ? std::to_string(child.get<uint64_t>())
                                                                 : std::string{};
            if (const auto found = indexOf.find(key); found != indexOf.end()) {
                children[i].push_back(found->second);
            }
        }
    }
    return children;
}

struct Subtree {
    uint64_t depth = 0;
    uint64_t copies = 0;
};

struct Measured {
    std::vector<Subtree> subtrees;
    bool cycle = false;
};

// Depth and size of the tree below every node, counting a node once for each path to it (a
// child that leads back to a node being measured is left out, and noted); walked without
// recursion, so the screen itself is safe from the nesting it measures.
Measured measure(const std::vector<std::vector<size_t>>& children) {
    enum class State : unsigned char { NEW, OPEN, DONE };
    std::vector<State> state(children.size(), State::NEW);
    Measured measured;
    std::vector<Subtree>& subtree = measured.subtrees;
    subtree.resize(children.size());
    std::vector<std::pair<size_t, size_t>> stack;  // node, next child
    for (size_t root = 0; root < children.size(); ++root) {
        if (state[root] != State::NEW) {
            continue;
        }
        stack.emplace_back(root, 0);
        state[root] = State::OPEN;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next < children[node].size()) {
                const size_t child = children[node][next++];
                if (state[child] == State::OPEN) {
                    measured.cycle = true;
                    continue;
                }
                if (state[child] == State::NEW) {
                    state[child] = State::OPEN;
                    stack.emplace_back(child, 0);
                }
                continue;
            }
            Subtree& own = subtree[node];
            own = {1, 1};
            for (size_t child : children[node]) {
                if (state[child] != State::DONE) {
                    continue;  // the way back into a cycle
                }
                own.depth = std::max(own.depth, subtree[child].depth + 1);
                own.copies = saturatingAdd(own.copies, subtree[child].copies);
            }
            state[node] = State::DONE;
            stack.pop_back();
        }
    }
    return measured;
}

bool version2(const json& document) {
    const auto asset = document.find("asset");
    if (asset == document.end() || !asset->is_object()) {
        return false;
    }
    const auto version = asset->find("version");
    return version != asset->end() && version->is_string() && version->get_ref<const std::string&>().starts_with("2");
}

std::optional<std::string> nodeRefusal(const json& document) {
    const auto nodes = entries(document, "nodes");
    std::map<std::string, size_t> indexOf;
    for (size_t i = 0; i < nodes.size(); ++i) {
        indexOf.emplace(nodes[i].first, i);
    }
    const Measured measured = measure(childLists(nodes, indexOf));
    // The 2.0 reader finds a node inside itself and says so; the 1.0 reader recurses for ever.
    if (measured.cycle && !version2(document)) {
        return std::string{"the glTF nodes contain themselves"};
    }
    const std::vector<Subtree>* subtrees = &measured.subtrees;
    const std::string tooMany = "the glTF nodes, copied for every parent that names them, make more than " +
                                std::to_string(GltfScreen::MAX_NODE_COPIES) + " nodes";
    for (const Subtree& subtree : *subtrees) {
        if (subtree.depth > GltfScreen::MAX_NESTING) {
            return "the glTF nodes nest deeper than " + std::to_string(GltfScreen::MAX_NESTING) + " levels";
        }
        if (subtree.copies > GltfScreen::MAX_NODE_COPIES) {
            return tooMany;
        }
    }
    for (const auto& [id, scene] : entries(document, "scenes")) {
        if (!scene->is_object() || !scene->contains("nodes") || !scene->at("nodes").is_array()) {
            continue;
        }
        uint64_t copies = 0;
        for (const json& root : scene->at("nodes")) {
            const std::string key = root.is_string() ? root.get<std::string>()
                                    : root.is_number_unsigned() ? std::to_string(root.get<uint64_t>())
                                                                : std::string{};
            if (const auto found = indexOf.find(key); found != indexOf.end()) {
                copies = saturatingAdd(copies, (*subtrees)[found->second].copies);
            }
        }
        if (copies > GltfScreen::MAX_NODE_COPIES) {
            return tooMany;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> GltfScreen::refusal(std::span<const unsigned char> json, uint64_t binaryChunkBytes,
                                               const NamedFileSize& namedFileSize) {
    const std::string_view text{reinterpret_cast<const char*>(json.data()), json.size()};
    if (jsonNesting(text.substr(0, text.find('\0'))) > MAX_NESTING) {
        return "the glTF JSON nests deeper than " + std::to_string(MAX_NESTING) + " levels";
    }
    const Parsed parsed = parse(text);
    if (parsed.notUtf8) {
        return std::string{"the glTF JSON is not UTF-8 text"};
    }
    if (parsed.duplicateKey) {
        return std::string{"the glTF JSON names the same key twice in one object"};
    }
    if (!parsed.document.is_object()) {
        return std::nullopt;
    }
    if (auto refusal = bufferRefusal(parsed.document, binaryChunkBytes, namedFileSize)) {
        return refusal;
    }
    return nodeRefusal(parsed.document);
}

}  // namespace glk
