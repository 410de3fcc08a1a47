// The viewer's contract as the harness holds programs to it: its window, its
// keys and what each does to the view. The references, the tests, the checker
// and the snapshot tool read it from here; the viewer's own source keeps its
// own copy, as a learner's program does.
#ifndef ZENTIL_HARNESS_VIEWER_CONTRACT_H
#define ZENTIL_HARNESS_VIEWER_CONTRACT_H

#include <string>
#include <vector>

// Its window's title.
inline constexpr char ViewerTitle[] = "Color Cube";
// Every program's window opens at this size, in pixels.
const int ViewerSize = 512;

// The view parameters, as the keys change them.
struct ViewState {
    float radius = 1.0f;
    float theta = 0.0f;
    float phi = 0.0f;
    float zNear = 0.5f;
    float zFar = 3.0f;

    bool operator==(const ViewState& o) const {
        return radius == o.radius && theta == o.theta && phi == o.phi && zNear == o.zNear &&
               zFar == o.zFar;
    }
    bool operator!=(const ViewState& o) const { return !(*this == o); }
};

// A key with a command, and what it does to the view with the viewer's float
// and double arithmetic; `apply` is null for a key that ends the program.
struct KeyCommand {
    unsigned char key;
    void (*apply)(ViewState& s);
};
// Every key with a command; any other key changes nothing.
const std::vector<KeyCommand>& keyCommands();

// The keys of keyCommands(), and those of them that end the program (Esc,
// q, Q), in the order of the table.
const std::string& commandKeys();
const std::string& quitKeys();

// The command of `key` on a ViewState. Returns false for the keys that end
// the program.
bool applyKey(ViewState& s, unsigned char key);
// The same for each character of `keys`.
void applyKeys(ViewState& s, const std::string& keys);

// Dragging across the window with a pointer held down, where a drag types
// the orbit keys: down / up o / O, right / left p / P, one key for every
// DragStep pixels of the drag's offset (CSS pixels in a page).
const int DragStep = 12;

#endif
