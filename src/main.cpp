/*
 * Passes the command line to the platform's app and returns its exit code.
 */
#include "platform/app/app.h"

int main(int argc, char** argv) { return bs::App::main(argc, argv); }
