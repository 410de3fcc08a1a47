// A view is equal to another only where every one of its five numbers is:
// the checker tells whether keys moved the view by it.
#include <gtest/gtest.h>

#include "viewer_contract.h"

namespace {

TEST(ViewState, EqualOnlyWhereEveryFieldIs) {
    const ViewState start;
    EXPECT_TRUE(start == ViewState());
    EXPECT_FALSE(start != ViewState());
    float ViewState::*const fields[] = {&ViewState::radius, &ViewState::theta, &ViewState::phi,
                                        &ViewState::zNear, &ViewState::zFar};
    for (float ViewState::*field : fields) {
        ViewState moved = start;
        moved.*field += 0.25f;
        EXPECT_FALSE(moved == start);
        EXPECT_TRUE(moved != start);
    }
    // As float compares: a turn back to -0 is the start's 0.
    ViewState back = start;
    back.theta = -0.0f;
    EXPECT_TRUE(back == start);
}

}  // namespace
