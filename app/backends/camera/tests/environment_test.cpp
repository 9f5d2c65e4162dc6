// Which cameras the program sees: the real V4L2 nodes unless the device
// scenario lists simulated ones; and the controller as a QML singleton.
#include "dscamera.h"
#include "sim/simcamera.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace vyrnos::camera;

namespace {

// Sets an environment variable for one scope. On destruction it restores the previous value, or
// unsets the variable if it had none. Only the name's pointer is stored, so the name must outlive
// the object; string literals do.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        // had_ tells an unset variable apart from one set to an empty string.
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

std::string writeFile(const QTemporaryDir& dir, const char* name, const std::string& text)
{
    std::string path = dir.filePath(name).toStdString();
    // The temporary stream flushes and closes at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path) << text;
    return path;
}

}  // namespace

// backendFromEnvironment gives a backend only when VYRNOS_DEVSIM names a readable JSON file with a
// valid, non-empty cameras list. Its cameras come out exactly as listed.
TEST(CameraBackendChoice, SimulatedCamerasOnlyWhenTheScenarioListsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        ScopedEnv env("VYRNOS_DEVSIM",
                      writeFile(dir, "cams.json", R"({"devices": [], "cameras": [{"path": "/dev/video3"}]})"));
        auto b = sim::backendFromEnvironment();
        ASSERT_TRUE(b);
        ASSERT_EQ(b->enumerate().size(), 1u);
        EXPECT_EQ(b->enumerate()[0].path, "/dev/video3");
    }
    const std::pair<const char*, std::string> none[] = {
        {"no cameras key", R"({"devices": []})"},
        {"empty camera list", R"({"devices": [], "cameras": []})"},
        {"broken JSON", R"({"devices": [}")"},
        {"bad camera entry", R"({"cameras": [{"formats": [{"fourcc": "MJPG", "sizes": [[0, 0]]}]}]})"},
    };
    // Every case rewrites the same s.json, and each one must give no backend.
    for (const auto& [what, text] : none) {
        ScopedEnv env("VYRNOS_DEVSIM", writeFile(dir, "s.json", text));
        EXPECT_FALSE(sim::backendFromEnvironment()) << what;
    }
    {
        // A value that names no file gives no backend.
        ScopedEnv env("VYRNOS_DEVSIM", "empty");
        EXPECT_FALSE(sim::backendFromEnvironment());
    }
    {
        ScopedEnv env("VYRNOS_DEVSIM", dir.filePath("missing.json").toStdString());
        EXPECT_FALSE(sim::backendFromEnvironment());
    }
    ::unsetenv("VYRNOS_DEVSIM");
    // With the variable unset there is no simulated backend, so real cameras are used by default.
    EXPECT_FALSE(sim::backendFromEnvironment()) << "never the default";
}

TEST(V4l2Backend, ForeignAndMissingNodesAreRefused)
{
    auto real = makeV4l2Backend();
    // rfind with position 0 is a prefix test: every enumerated node's path starts with /dev/video.
    for (const auto& n : real->enumerate())
        EXPECT_EQ(n.path.rfind("/dev/video", 0), 0u) << n.path;
    EXPECT_EQ(real->open("/dev/null"), nullptr) << "not a capture node";
    EXPECT_EQ(real->open("/dev/video-none"), nullptr);
    // The real backend is installed only for this one capture. The simulated one is restored
    // afterwards so later tests never touch real devices.
    CaptureManager::instance().setBackend(real);
    CameraCapture cap("/dev/video-none");
    EXPECT_FALSE(cap.isOpen());
    CaptureManager::instance().setBackend(std::make_shared<sim::SimBackend>());
}

TEST(DSCameraQml, SingletonRegistersWithOneCall)
{
    auto backend = std::make_shared<sim::SimBackend>();
    CaptureManager::instance().setBackend(backend);
    sim::SimCameraConfig c;
    c.path = "/dev/video0";
    c.fps = 0;
    c.caps = {{fmt::YUYV, 64, 64, 1, 48, 48, 1}};
    backend->add(c);
    {
        // Registration returns a type id of 0 or more. The QML below sets the singleton's deviceId
        // when the component completes.
        const int typeId = DSCamera::registerQmlType();
        ASSERT_GE(typeId, 0);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQml 2.15
import Vyrnos.Camera 1.0
QtObject {
    Component.onCompleted: DSCamera.deviceId = "/dev/video0"
    function zoomRange() { return DSCamera.getRange("zoom") }
}
)",
                          QUrl());
        std::unique_ptr<QObject> obj(component.create());
        ASSERT_TRUE(obj) << component.errorString().toStdString();
        // The singleton fetched by id is the same object the QML wrote to, so its deviceId is
        // already set.
        auto* cam = engine.singletonInstance<DSCamera*>(typeId);
        ASSERT_TRUE(cam);
        EXPECT_EQ(cam->deviceId(), "/dev/video0");
        QSignalSpy opened(cam, &DSCamera::deviceOpened);
        ASSERT_TRUE(opened.count() > 0 || opened.wait(10000));
        QVariant ret;
        ASSERT_TRUE(QMetaObject::invokeMethod(obj.get(), "zoomRange", Q_RETURN_ARG(QVariant, ret)));
        // A JS array of the six numbers, whichever way the engine hands it back.
        QVariant v = ret.userType() == qMetaTypeId<QJSValue>() ? ret.value<QJSValue>().toVariant() : ret;
        QVariantList range = v.value<QVariantList>();
        // If the variant holds a QVector<int> instead of a list, its numbers are copied over.
        if (range.isEmpty() && v.canConvert<QVector<int>>())
            for (int x : v.value<QVector<int>>())
                range.push_back(x);
        ASSERT_EQ(range.size(), 6) << ret.typeName();
        EXPECT_EQ(range[0].toInt(), 100);
        EXPECT_EQ(range[1].toInt(), 400);
        EXPECT_EQ(range[4].toInt(), 10);
    }
    // Leaving the scope destroys the engine and its singleton, which must close the camera.
    EXPECT_EQ(backend->find("/dev/video0")->openHandles(), 0) << "the engine's singleton released the camera";
    backend->clear();
    CaptureManager::instance().setBackend(std::make_shared<sim::SimBackend>());
}
