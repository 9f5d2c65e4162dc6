#include <QCoreApplication>

#include <gtest/gtest.h>

#include "testsupport.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // No test waits for a DNS server; tests of the loopback rule hand in
    // resolvers of their own.
    routes::setHostResolver(resolveWithoutDns);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
