#include "app/headless.h"

int main(int argc, char **argv) {
    return orv::run_headless(argc, argv);
}
