/*
 * Checks the command line from the typed words to the decision to start or refuse. A table of
 * argument lists drives CommandLine::parse, which turns each into a help request, a scene path or
 * a one-line error. Tests in a temporary folder then cover refusal(), which also asks whether a
 * named scene is a regular file. The last test runs the shell function from scripts/scene-args.sh
 * and compares how parse reads the arguments before and after it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FixtureFiles.h"
#include "app/CommandLine.h"

namespace glk {
namespace {

// One argument list and the outcome expected of it. At most one of help, scene and error is set in
// a row; with none set, the arguments are usable and the delivered scene is meant.
struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    bool help;
    std::optional<std::string> scene;  // empty: the delivered scene
    std::string error;                 // empty: the arguments are usable
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Failures then show the row's name instead of a dump of its contents.
void PrintTo(const ParseCase& testCase, std::ostream* out) { *out << testCase.name; }

// Until the first `--`, a word that starts with a dash is an option. That `--` is dropped and what
// follows it is a name, even `--help` or another `--`. Names on both sides count together, so
// `a.xml -- -b.xml` is two scenes.
const ParseCase PARSE_CASES[] = {
    {"NoArguments", {}, false, std::nullopt, ""},
    {"OnePath", {"my-scene.xml"}, false, "my-scene.xml", ""},
    {"AbsolutePathWithSpace", {"/tmp/a b/scene.xml"}, false, "/tmp/a b/scene.xml", ""},
    {"LongHelp", {"--help"}, true, std::nullopt, ""},
    {"ShortHelp", {"-h"}, true, std::nullopt, ""},
    // Help wins over whatever else is wrong: the user is asking how to call the program.
    {"HelpBesideAPath", {"scene.xml", "--help"}, true, std::nullopt, ""},
    {"HelpBesideAnUnknownOption", {"--frames", "3", "-h"}, true, std::nullopt, ""},
    {"HelpBesideTwoPaths", {"a.xml", "b.xml", "--help"}, true, std::nullopt, ""},
    {"UnknownLongOption", {"--scene", "a.xml"}, false, std::nullopt, "unknown option '--scene' (see --help)"},
    {"UnknownShortOption", {"-x"}, false, std::nullopt, "unknown option '-x' (see --help)"},
    {"HelpWithValue", {"--help=yes"}, false, std::nullopt, "unknown option '--help=yes' (see --help)"},
    {"LoneDashIsNoFileName", {"-"}, false, std::nullopt, "unknown option '-' (see --help)"},
    {"FirstUnknownOptionIsNamed", {"a.xml", "-v", "--quiet"}, false, std::nullopt, "unknown option '-v' (see --help)"},
    {"TwoPaths", {"a.xml", "b.xml"}, false, std::nullopt, "more than one scene file: 'a.xml' and 'b.xml' (see --help)"},
    {"ThreePathsNameTheFirstTwo", {"a.xml", "b.xml", "c.xml"}, false, std::nullopt,
     "more than one scene file: 'a.xml' and 'b.xml' (see --help)"},
    {"EmptyName", {""}, false, std::nullopt, "the scene file name is empty (see --help)"},
    {"DashDashBeforeADashName", {"--", "-scene.xml"}, false, "-scene.xml", ""},
    {"DashDashMakesHelpAName", {"--", "--help"}, false, "--help", ""},
    {"DashDashMakesDashAName", {"--", "-"}, false, "-", ""},
    {"SecondDashDashIsAName", {"--", "--"}, false, "--", ""},
    {"DashDashAlone", {"--"}, false, std::nullopt, ""},
    {"PathBeforeDashDash", {"a.xml", "--"}, false, "a.xml", ""},
    {"PathsAroundDashDash", {"a.xml", "--", "-b.xml"}, false, std::nullopt,
     "more than one scene file: 'a.xml' and '-b.xml' (see --help)"},
    {"OptionAfterDashDashIsAName", {"--", "-h", "a.xml"}, false, std::nullopt,
     "more than one scene file: '-h' and 'a.xml' (see --help)"},
};

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParseTest, GivesHelpASceneOrOneLine) {
    const ParseCase& testCase = GetParam();
    const CommandLine commandLine = CommandLine::parse(testCase.arguments);
    EXPECT_EQ(commandLine.helpRequested(), testCase.help);
    EXPECT_EQ(commandLine.scenePath(), testCase.scene);
    EXPECT_EQ(commandLine.error(), testCase.error);
    EXPECT_EQ(commandLine.error().find('\n'), std::string::npos);
    // Rows without an error are left out here, because their refusal would depend on whether a
    // file of that name exists.
    if (!testCase.error.empty()) {
        EXPECT_EQ(commandLine.refusal(), testCase.error) << "a parsing error is refused before the file is asked";
    }
}

// The row names become part of the test names, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineParseTest, ::testing::ValuesIn(PARSE_CASES),
                         [](const auto& param) { return std::string{param.param.name}; });

TEST(CommandLineTest, RefusesANamedSceneThatIsNotARegularFile) {
    const test::TempDir dir;
    test::writeTextFile(dir.file("scene.xml"), "<Scene/>");
    std::filesystem::create_directory(dir.file("folder.xml"));
    ASSERT_EQ(mkfifo(dir.file("fifo.xml").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("scene.xml"), dir.file("link.xml"));
    std::filesystem::create_symlink(dir.file("gone.xml"), dir.file("dangling.xml"));
    const struct {
        std::string path;
        std::optional<std::string> problem;
    } cases[] = {
        {dir.file("scene.xml"), std::nullopt},
        {dir.file("link.xml"), std::nullopt},
        {dir.file("missing.xml"), "scene file not found: " + dir.file("missing.xml")},
        {dir.file("dangling.xml"), "scene file not found: " + dir.file("dangling.xml")},
        {dir.file("scene.xml/inner.xml"), "scene file not found: " + dir.file("scene.xml/inner.xml")},
        {dir.file("folder.xml"), "scene file is not a regular file: " + dir.file("folder.xml") + " (a folder)"},
        {dir.file("fifo.xml"), "scene file is not a regular file: " + dir.file("fifo.xml") + " (a fifo)"},
        {"/dev/null", "scene file is not a regular file: /dev/null (a device)"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        EXPECT_EQ(CommandLine::sceneFileProblem(testCase.path), testCase.problem);
        // Asking directly and asking through a parsed command line must give the same answer. The
        // paths are absolute and start with a slash, which keeps parse from reading them as
        // options.
        EXPECT_EQ(CommandLine::parse({testCase.path}).refusal(), testCase.problem);
    }
    // Without a named file nothing is asked of the file system: the delivered scene, even when it
    // is missing, is the scene loader's business.
    const test::ScopedWorkingDirectory elsewhere{dir.path()};
    EXPECT_EQ(CommandLine::parse({}).refusal(), std::nullopt);
    EXPECT_EQ(CommandLine::parse({"--help", "missing.xml"}).refusal(), std::nullopt);
    EXPECT_EQ(CommandLine::parse({"scene.xml"}).refusal(), std::nullopt) << "a relative name is read from here";
}

TEST(CommandLineTest, UsageNamesTheFormTheDefaultSceneAndTheFormatDocument) {
    const std::string usage = CommandLine::usage();
    EXPECT_TRUE(usage.starts_with("usage: glimmerkiln [SCENE]\n")) << usage;
    EXPECT_NE(usage.find("resources/scenes/scene0.xml"), std::string::npos);
    EXPECT_NE(usage.find("docs/scene-format.md"), std::string::npos);
    EXPECT_TRUE(usage.ends_with("\n"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path{GLK_SOURCE_DIR} / "docs/scene-format.md"))
        << "the usage sends the reader to a file that is not there";
}

// Quotes text so that a shell reads it back as one unchanged word. Within single quotes nothing is
// special but the single quote itself, so each one closes the quotes, adds an escaped quote and
// opens them again: a'b becomes 'a'\''b'.
std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (const char c : text) {
        word += c == '\'' ? std::string{"'\\''"} : std::string(1, c);
    }
    return word + "'";
}

// What scripts/run hands the program, run from `folder`, one argument per line.
std::vector<std::string> runScriptArguments(const std::filesystem::path& folder,
                                            const std::vector<std::string>& arguments) {
    // popen runs the command with sh, which starts bash because the array expansion at the end
    // needs it. The script's path is therefore quoted twice, once for each shell. The lone _ fills
    // $0, so that the arguments added below start at $1 and "$@" holds all of them.
    std::string command = "cd " + shellWord(folder.string()) + " && bash -c " +
                          shellWord(". " + shellWord(std::string{GLK_SOURCE_DIR} + "/scripts/scene-args.sh") +
                                    " && glk_scene_arguments \"$@\" && printf '%s\\n' \"${GLK_SCENE_ARGS[@]}\"") +
                          " _";
    for (const std::string& argument : arguments) {
        command += " " + shellWord(argument);
    }
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return lines;
    }
    std::string text;
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        text.append(buffer.data(), read);
    }
    pclose(pipe);
    // Splits at line breaks without adding an empty line after the final one: two lines that both
    // end in a break give two entries. A last piece without a break runs to the end of the text.
    // An argument that itself holds a line break would come back as two entries.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// scripts/run starts the program from the repository root, so a scene named from elsewhere must
// reach it as an absolute path; options reach it as they were typed.
TEST(CommandLineTest, TheRunScriptMakesASceneNamedFromElsewhereAbsolute) {
    const test::TempDir dir;
    const std::string here = dir.path().string();
    // Words that look like options stay as typed, a lone dash included; names get the folder in
    // front unless they are already absolute. After `--` a leading dash no longer makes an option,
    // so `-dash.xml` becomes a path in the folder.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
    } cases[] = {
        {{"my-scene.xml"}, {here + "/my-scene.xml"}},
        {{"scenes/a b.xml"}, {here + "/scenes/a b.xml"}},
        {{"/abs/scene.xml"}, {"/abs/scene.xml"}},
        {{"--help"}, {"--help"}},
        {{"-h", "x.xml"}, {"-h", here + "/x.xml"}},
        {{"--bogus"}, {"--bogus"}},
        {{"-"}, {"-"}},
        {{"--", "-dash.xml"}, {"--", here + "/-dash.xml"}},
        {{"--", "--"}, {"--", here + "/--"}},
        {{"a.xml", "b.xml"}, {here + "/a.xml", here + "/b.xml"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.arguments.front());
        EXPECT_EQ(runScriptArguments(dir.path(), testCase.arguments), testCase.expected);
        // What the program then makes of it from the repository root.
        const CommandLine fromRoot = CommandLine::parse(testCase.expected);
        // For errors, just their presence is compared, since the text quotes the names: 'a.xml' as
        // typed here, but the absolute path when started from the root.
        const CommandLine fromHere = CommandLine::parse(testCase.arguments);
        EXPECT_EQ(fromRoot.helpRequested(), fromHere.helpRequested());
        EXPECT_EQ(fromRoot.error().empty(), fromHere.error().empty());
    }
}

}  // namespace
}  // namespace glk
