#!/bin/sh
# A checker's stand-in for mutant_caught's own tests: writes the results
# FIXTURE (none for "-") where --results-json says, and ends with STATUS.
#   results.sh --results-json FILE STATUS FIXTURE
[ "$4" = - ] || cp "$4" "$2"
exit "$3"
