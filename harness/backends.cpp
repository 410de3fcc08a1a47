#include <map>
#include <memory>
#include <string>
#include <utility>

#include "driver.h"

namespace {

// Built on first use: backends add themselves while statics are initialised,
// in no order.
std::map<std::string, MakeBackend>& table() {
    static std::map<std::string, MakeBackend> backends;
    return backends;
}

// What a program that links no backend, or several, starts with.
class NoBackend : public ViewerBackend {
public:
    explicit NoBackend(std::string why) : why_(std::move(why)) {}
    const char* name() const override { return "none"; }
    StartedViewer start(const ViewerStart&) const override { return {nullptr, why_}; }
    bool environment() const override { return false; }
    bool reads(SpecialFile) const override { return false; }
    bool closesStreams() const override { return false; }

private:
    std::string why_;
};

}  // namespace

// A name already taken keeps its first factory, and the result is false.
bool addBackend(const char* name, MakeBackend make) { return table().emplace(name, make).second; }

// One backend is kept for each pair of backend and program name, so a later Program with the same
// name gets the object built from the first. The table here keeps ownership; an unknown name gives
// null.
const ViewerBackend* findBackend(const std::string& name, const Program& program) {
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<ViewerBackend>> made;
    const auto kind = table().find(name);
    if (kind == table().end()) return nullptr;
    std::unique_ptr<ViewerBackend>& backend = made[{name, program.name}];
    if (!backend) backend = kind->second(program);
    return backend.get();
}

const ViewerBackend& viewerBackend(const Program& program) {
    if (table().size() == 1) return *findBackend(table().begin()->first, program);
    static const NoBackend none("this program links " + std::to_string(table().size()) +
                                " backends, not one");
    return none;
}
