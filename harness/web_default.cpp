// The backend of a test program built with the browser backend: each
// program's page in the browser build's folder.
#include <map>
#include <string>

#include "web_driver.h"

const ViewerBackend& viewerBackend(const Program& program) {
    static std::map<std::string, WebBackend> backends;
    return backends.try_emplace(program.name, program).first->second;
}
