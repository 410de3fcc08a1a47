// The backend of a test program built with the wine backend: the programs of
// the unpacked zip, each in its folder of that name with its shaders and its
// DLLs, and the wine prefix prepared for them.
#include <map>
#include <string>

#include "wine_driver.h"

const ViewerBackend& viewerBackend(const Program& program) {
    static std::map<std::string, WineBackend> backends;
    const std::string dir = std::string(WINE_ZIP_DIR) + "/" + program.name;
    return backends
        .try_emplace(program.name, WineProgram{dir + "/" + program.name + ".exe", dir,
                                               program.title, WINE_PREFIX})
        .first->second;
}
