// The live camera preview and the camera's standard controls for the QML
// pages: the singleton DSCamera. Setting deviceId opens the camera on a
// worker thread; a 33 ms timer moves the newest frame to the video surface.
#pragma once

#include "cameracapture.h"

#include <QAbstractVideoSurface>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QQmlEngine;
class QJSEngine;

class DSCamera : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface)
    Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(double contrast READ contrast WRITE setContrast NOTIFY contrastChanged)
    Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY hueChanged)
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(double sharpness READ sharpness WRITE setSharpness NOTIFY sharpnessChanged)
    Q_PROPERTY(double pan READ pan WRITE setPan NOTIFY panChanged)
    Q_PROPERTY(double fps READ fps WRITE setFps NOTIFY fpsChanged)
    Q_PROPERTY(double tilt READ tilt WRITE setTilt NOTIFY tiltChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(double whiteBalance READ whiteBalance WRITE setWhiteBalance NOTIFY whiteBalanceChanged)
    Q_PROPERTY(bool autoWhiteBalance READ autoWhiteBalance WRITE setAutoWhiteBalance NOTIFY autoWhiteBalanceChanged)
    Q_PROPERTY(double frequency READ frequency WRITE setFrequency NOTIFY frequencyChanged)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)
    // Why the camera of deviceId gives no picture, as of its last open: an
    // OpenFailure value (0 none, 1 its node is not there, 2 another program
    // streams it, 3 it offers nothing that can be shown).
    Q_PROPERTY(int openFailure READ openFailure NOTIFY openFailureChanged)

public:
    explicit DSCamera(QObject* parent = nullptr);
    ~DSCamera() override;

    // Registers the QML singleton DSCamera (module "Vyrnos.Camera" 1.0); the engine
    // creates it on first use and owns it. Returns the QML type id.
    static int registerQmlType();
    static QObject* qmlInstance(QQmlEngine* engine, QJSEngine* scriptEngine);

    QAbstractVideoSurface* videoSurface() const { return surface_; }
    void setVideoSurface(QAbstractVideoSurface* surface);

    double brightness();
    void setBrightness(double v);
    double contrast();
    void setContrast(double v);
    double hue();
    void setHue(double v);
    double saturation();
    void setSaturation(double v);
    double sharpness();
    void setSharpness(double v);
    double pan();
    void setPan(double v);
    double fps();
    void setFps(double v);
    double tilt();
    void setTilt(double v);
    double zoom();
    void setZoom(double v);
    double whiteBalance();
    void setWhiteBalance(double v);
    bool autoWhiteBalance();
    void setAutoWhiteBalance(bool on);
    double frequency();
    void setFrequency(double v);
    QString deviceId() const;
    void setDeviceId(const QString& id);
    int openFailure() const;

    Q_INVOKABLE QVector<int> getRange(QString attr);

    // The frame timer's work: hands the newest frame, if one came, to the
    // surface. Public for tests and the benchmark.
    void frameTick();
    std::shared_ptr<vyrnos::camera::CameraCapture> currentCapture() const;
    bool frameTimerRunning() const { return frameTimerId_ != -1; }
    bool stopPending() const { return stopTimerId_ != -1; }

signals:
    void newFrame(QVideoFrame frame);
    void brightnessChanged();
    void contrastChanged();
    void hueChanged();
    void saturationChanged();
    void zoomChanged();
    void tiltChanged();
    void panChanged();
    void sharpnessChanged();
    void deviceIdChanged();
    void deviceOpened();
    void openFailureChanged();
    void whiteBalanceChanged();
    void autoWhiteBalanceChanged();
    void frequencyChanged();
    void fpsChanged();

public slots:
    void onNewVideoContentReceived(QVideoFrame frame);
    void start();
    void stop();
    void actionStart();
    void actionStop();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum Request { None = 0, Open = 1, Close = 2 };
    enum class Closed { Warn, Quiet, Silent };  // what a call on a missing camera logs

    double getProperty(int id, const char* name, bool needOpen, Closed closed);
    bool setProperty(int id, double value, const char* name, bool needOpen, Closed closed);
    void post(Request r);
    void workerLoop();
    std::shared_ptr<std::vector<uint8_t>> frameMemory(size_t bytes);

    QPointer<QAbstractVideoSurface> surface_;
    QVideoSurfaceFormat frameFormat_;    // what the frames carry
    QVideoSurfaceFormat surfaceFormat_;  // what the surface was started with
    int frameTimerId_ = -1;
    int stopTimerId_ = -1;

    mutable std::mutex mu_;  // request, device id, capture object
    std::condition_variable cv_;
    int request_ = None;
    uint64_t requestSeq_ = 0;
    QString deviceId_;
    vyrnos::camera::OpenFailure failure_ = vyrnos::camera::OpenFailure::None;
    std::shared_ptr<vyrnos::camera::CameraCapture> capture_;
    std::atomic<bool> stopFlag_{false};
    std::thread worker_;

    std::vector<std::shared_ptr<std::vector<uint8_t>>> framePool_;
};
