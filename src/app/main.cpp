/*
 * Passes the arguments on unchanged; run_main's result is the exit status.
 */
#include "app/program.h"

int main(int argc, char** argv) {
    return lurvo::program::run_main(argc, argv);
}
