// A second source file with its own copy of the report functions: the two
// must link together.
#include "Zentil.h"

#include "check_error_script.h"

int checkFromOtherFile() {
    CheckError();
    return __LINE__ - 1;
}
