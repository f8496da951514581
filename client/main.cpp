// velkoDSQ: the desktop client. Everything happens in RunClient, which the
// tests can reach piece by piece.
#include "clientstartup.h"

int main(int argc, char *argv[])
{
    return KCLIENT::RunClient(argc, argv);
}
