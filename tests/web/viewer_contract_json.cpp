// Writes the viewer's contract as JSON to the file named, for the page's
// tests in JavaScript: the title and the window size, so that they hold
// the page to the one definition rather than to copies of it (its key
// tables are held to the contract by page_contract_test.cpp).
//   viewer_contract_json FILE
#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "viewer_contract.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_contract_json FILE\n");
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << nlohmann::ordered_json{{"title", ViewerTitle}, {"size", ViewerSize}}.dump() << "\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "viewer_contract_json: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
