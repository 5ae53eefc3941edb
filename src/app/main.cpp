#include "app/conversion_run.h"

int main(int argc, char** argv) {
    return lurvo::run_main(argc, argv);
}
