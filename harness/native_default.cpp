// The backend of a test program built with the native backend: the programs
// built here, each in its build folder with its shaders.
#include <map>
#include <string>

#include "native_driver.h"

const ViewerBackend& viewerBackend(const Program& program) {
    static std::map<std::string, NativeBackend> backends;
    return backends.try_emplace(program.name, builtProgram(program)).first->second;
}
