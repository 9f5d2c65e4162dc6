#include "startup.h"

int main(int argc, char** argv)
{
    return vyrnos::runApplication(argc, argv, vyrnos::registerAppTypes);
}
