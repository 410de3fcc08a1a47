// A course site's download of all submissions, recognised from its names:
// a folder per learner (Moodle's, Gradescope's export) or every learner's
// files side by side under a prefix (Canvas's, Blackboard's). Each shape is
// one entry of Shapes, so that a new site's is one entry more.
#ifndef ZENTIL_TOOLS_CHECK_SITES_H
#define ZENTIL_TOOLS_CHECK_SITES_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a name in the download says of the learner it is part of.
struct Part {
    std::string key;   // the learner: the same for each of their parts
    std::string name;  // the learner's name, as the site gives it
    std::string id;    // the site's id of the learner
    // A flat shape's: the file's own name, the site's prefix and suffix off.
    std::string file;
    // Of two hand-ins the later: the greater attempt, then the greater
    // version of the same file.
    std::string attempt;
    std::uint64_t version = 0;
    bool leftOut = false;  // the site's own file (a receipt), not the learner's
};

struct Shape {
    const char* site;
    bool flat;  // files side by side, not a folder each
    std::optional<Part> (*read)(const std::string& name);
    // A file of the site's beside the learners', read for their names and
    // ids by `names` (key -> {name, id}); nullptr where there is none.
    const char* sideFile;
    void (*names)(const std::string& text, std::map<std::string, Part>& byKey);
};

const std::vector<Shape>& shapes();

#endif
