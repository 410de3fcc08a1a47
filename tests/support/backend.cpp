// The backends, one per platform, in one list: each test program is built
// with one of them, the one zentil_use_backend (tests/CMakeLists.txt) names.
#include <map>
#include <memory>
#include <string>

#include "driver.h"

#if defined(ZENTIL_BACKEND_WINE)
#include "wine_backend.h"
static const auto makeBackend = wineBackend;  // the Windows build under wine
#elif defined(ZENTIL_BACKEND_WEB)
#include "web_backend.h"
static const auto makeBackend = webBackend;  // the browser build in a browser
#elif defined(ZENTIL_BACKEND_NATIVE)
#include "native_backend.h"
static const auto makeBackend = nativeBackend;  // this build, on a private X display
#else
#error "no backend: build with ZENTIL_BACKEND_NATIVE, _WINE or _WEB (zentil_use_backend)"
#endif

const ViewerBackend& viewerBackend(const Program& program) {
    static std::map<std::string, std::unique_ptr<ViewerBackend>> made;
    std::unique_ptr<ViewerBackend>& backend = made[program.name];
    if (!backend) backend = makeBackend(program);
    return *backend;
}
