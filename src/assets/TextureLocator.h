#pragma once

#include <string>
#include <vector>

namespace glk {

// Where to look for a texture file that a material names. Exporters write texture paths in
// many ways that name no file here: backslashes from Windows, another letter case than the
// file has (harmless where they were made, not on this file system), or absolute paths and
// folders of the author's machine while the file sits beside the model. Each way is tried only
// when the ones before it name no file.
class TextureLocator {
public:
    // The paths to try, in order, for a texture the material names as `written`, in a model
    // whose folder is `directory`, without repeats:
    //  1. directory + "/" + written, as written;
    //  2. the same with every backslash turned into a slash;
    //  3. that path matched folder by folder without regard to letter case (exporters on
    //     Windows write "Textures/Wood.PNG" for textures/wood.png);
    //  4. the file name alone in the model's folder, as written, then without regard to case.
    // Steps 3 and 4 read folder listings (only of folders that exist) but open no file; an
    // exact name wins over one that differs only in case.
    static std::vector<std::string> candidatePaths(const std::string& directory, const std::string& written);
};

}  // namespace glk
