// The identity shared by the devices that take it from their model row.
#include "deviceconfig.h"
#include "modelrowdevice.h"

#include <gtest/gtest.h>

namespace {

TEST(ModelRowDevice, WhatItIsToldThenWhatTheRowSays)
{
    ModelRowDevice dev;
    // Through the base type, as the manager calls it.
    AbstractDevice& base = dev;
    base.setProductName("told name");
    base.setDeviceType("told type");
    base.setSerialNumber("SN1");
    base.setSerialNumberUsb("USB1");
    base.setCurrentVersion("1.2.3");
    base.setLatestVersion("1.2.4");
    base.setPath("/dev/hidraw3");
    base.setImagePath("file:/x.png");
    base.setProduct("ignored");

    EXPECT_EQ(base.getProduct(), QString());
    EXPECT_EQ(base.getProductName(), QString());  // the name is the row's alone
    EXPECT_EQ(base.getDeviceType(), QStringLiteral("told type"));
    EXPECT_EQ(base.getSerialNumber(), QStringLiteral("SN1"));
    EXPECT_EQ(base.getSerialNumberUsb(), QStringLiteral("USB1"));
    EXPECT_EQ(base.getCurrentVersion(), QStringLiteral("1.2.3"));
    EXPECT_EQ(base.getLatestVersion(), QStringLiteral("1.2.4"));
    EXPECT_EQ(base.getPath(), QStringLiteral("/dev/hidraw3"));
    EXPECT_EQ(base.getImagePath(), QStringLiteral("file:/x.png"));
    EXPECT_FALSE(base.getConfig(QStringLiteral("model")).isValid());

    DeviceConfig row;
    row.set(QStringLiteral("product"), QStringLiteral("TVK47"));
    row.set(QStringLiteral("name"), QStringLiteral("HDMI Capture TVK47"));
    row.set(QStringLiteral("device_type"), QStringLiteral("Capture"));
    base.setDeviceConf(&row);
    EXPECT_EQ(base.getProduct(), QStringLiteral("TVK47"));
    EXPECT_EQ(base.getProductName(), QStringLiteral("HDMI Capture TVK47"));
    EXPECT_EQ(base.getDeviceType(), QStringLiteral("Capture"));
    EXPECT_EQ(base.getConfig(QStringLiteral("name")).toString(), QStringLiteral("HDMI Capture TVK47"));
    EXPECT_EQ(base.getSerialNumber(), QStringLiteral("SN1"));

    // Text read back as Latin-1; empty and null both read as empty.
    base.setSerialNumber("caf\xe9");
    EXPECT_EQ(base.getSerialNumber(), QString::fromLatin1("caf\xe9"));
    base.setCurrentVersion("");
    EXPECT_TRUE(base.getCurrentVersion().isEmpty());
    base.setLatestVersion(nullptr);
    EXPECT_TRUE(base.getLatestVersion().isEmpty());
}

}  // namespace
