// A class: every learner of a folder (or of a course site's zip of all
// submissions) graded, each learner as the site's names give them (sites.h)
// or else a subfolder each, named by the subfolder, each by one
// command of the checker with no state shared with the others:
//
//   check [OPTION...] --exit-0-once-graded --report OUT/NAME
//         --results-json OUT/NAME/results.json FOLDER
//
// where OPTION... are the class command's options that are not its own,
// passed on as they are given, and --reference-checked with --against: the
// exercise's file is held to the teacher's program once, before any
// learner. Then OUT/grades.csv and OUT/index.html are made from what those
// commands wrote.
//
//   check --class DIR|ZIP --report OUT [--jobs N] [OPTION...]
//       runs the commands N at a time, each on displays of its own, with a
//       line per learner as each ends, then makes the table
//   check --class DIR|ZIP --report OUT --commands [OPTION...]
//       prints the commands instead, one line each, for a batch system
//   check --class DIR|ZIP --report OUT --slurm [--slurm-option ARG]... [OPTION...]
//       submits them to Slurm as one job array, a task each (slurm.h),
//       with each ARG for sbatch; waits, with a line per learner as each
//       task ends, then makes the table
//   check --collect OUT
//       makes the table from the commands' results, once they have run
//
// A learner's folder that holds only one folder or one zip (hidden files and
// __MACOSX aside) is unwrapped, and so is a zip that holds only one folder.
// Run again into the same OUT, a class keeps each learner whose results were
// made from the same files, exercise, options and checker (OUT/NAME/.made-from)
// and grades the others; --commands and --slurm give commands to the others
// alone, and what their results are made from (OUT/NAME/.made-from.next)
// becomes .made-from when the table is made after they have run. A task on
// Slurm that ended otherwise than its check (TIMEOUT, NODE_FAIL...) leaves
// its learner ungraded, their row saying so (OUT/NAME/.ended).
// Exit status: 0 when every learner was graded, whatever the grades; 1 when
// some were not (their rows say why); 2 for a wrong command line, a class
// that cannot be read, a table that cannot be written, or an exercise file
// that is wrong or does not hold for the teacher's program.
#ifndef ZENTIL_TOOLS_CHECK_CLASS_H
#define ZENTIL_TOOLS_CHECK_CLASS_H

#include "options.h"

// The class command's exit status, for a command line whose isClass().
int classCommand(const CheckOptions& options);

#endif
