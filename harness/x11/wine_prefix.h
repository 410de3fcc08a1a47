// A wine prefix of one's own: a copy of one prepared once (wineboot), in a
// temporary folder, with no wine server left running for it when it goes.
#ifndef ZENTIL_HARNESS_WINE_PREFIX_H
#define ZENTIL_HARNESS_WINE_PREFIX_H

#include <string>
#include <utility>
#include <vector>

#include "files.h"

class WinePrefix {
public:
    explicit WinePrefix(std::string prepared) : prepared_(std::move(prepared)) {}
    // Its server and wine's background programs would otherwise outlive it.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    // Makes the copy; false, and why in error(), if it cannot.
    bool make();
    const std::string& error() const { return error_; }
    std::string path() const { return home_ / "prefix"; }
    // The settings that wine runs in it with, quietly.
    std::vector<std::string> env() const;

private:
    std::string prepared_;
    TempDir home_{"zentil-wine"};
    bool made_ = false;
    std::string error_;
};

#endif
