// TevBrowser, the main program: start-up, the engine loop and the teardown (PBrowserProgram).
#include "PBrowserProgram.h"

int main(int argc, char **argv)
{
    return runTevBrowser(argc, argv);
}
