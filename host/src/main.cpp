/*
 * Passes the arguments to run_app and exits with its result.
 */
#include "lib/app.h"

int main(int argc, char** argv) { return veskora::run_app(argc, argv); }
