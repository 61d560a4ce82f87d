// palisade-build on POSIX systems, whose command lines are UTF-8 already.
#include "builder/run_builder.h"

int main(int argc, char** argv) { return palisade::builder::runBuilder(argc, argv); }
