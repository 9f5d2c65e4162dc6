// V4L2 capture nodes through plain ioctls and mmap buffers.
#include "videodevice.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vyrnos::camera {
namespace {

// Retries the ioctl while a signal interrupts it, so every caller sees either the driver's answer
// or a real error in errno.
int xioctl(int fd, unsigned long req, void* arg)
{
    int r;
    do {
        r = ::ioctl(fd, req, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

bool isCaptureNode(int fd, NodeInfo* info)
{
    v4l2_capability cap{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0)
        return false;
    // device_caps describes this node alone when the driver reports it, while capabilities covers
    // the whole device; a metadata node can share the device's capture bit but lacks it in its own
    // device_caps.
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // uvcvideo exposes a metadata node beside each capture node; skip it.
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return false;
    if (info) {
        info->name = reinterpret_cast<const char*>(cap.card);
        info->busInfo = reinterpret_cast<const char*>(cap.bus_info);
    }
    return true;
}

// Owns the open node fd and an eventfd for wake-ups; buffers are mapped in startStreaming and
// released in stopStreaming, and maps_ is indexed by the driver's buffer index.
class V4l2Device final : public VideoDevice
{
public:
    // If eventfd fails, wake_ stays -1; poll then ignores that entry and interrupt() does nothing.
    explicit V4l2Device(int fd) : fd_(fd), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~V4l2Device() override
    {
        // Streaming is stopped and buffers unmapped while fd_ is still open, since STREAMOFF and
        // the count-zero REQBUFS go through it.
        stopStreaming();
        if (wake_ >= 0)
            ::close(wake_);
        ::close(fd_);
    }

    std::vector<Capability> capabilities() override
    {
        std::vector<Capability> out;
        // Walks formats by index until the driver refuses one, and for each format walks its frame
        // sizes the same way, emitting one Capability per discrete size.
        for (uint32_t i = 0;; ++i) {
            v4l2_fmtdesc fd{};
            fd.index = i;
            fd.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (xioctl(fd_, VIDIOC_ENUM_FMT, &fd) != 0)
                break;
            for (uint32_t k = 0;; ++k) {
                v4l2_frmsizeenum fs{};
                fs.index = k;
                fs.pixel_format = fd.pixelformat;
                if (xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &fs) != 0)
                    break;
                Capability c;
                c.fourcc = fd.pixelformat;
                if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    c.minWidth = c.maxWidth = static_cast<int>(fs.discrete.width);
                    c.minHeight = c.maxHeight = static_cast<int>(fs.discrete.height);
                } else {
                    c.minWidth = static_cast<int>(fs.stepwise.min_width);
                    c.maxWidth = static_cast<int>(fs.stepwise.max_width);
                    // A zero step is raised to 1, so callers never receive a step of 0.
                    c.stepWidth = static_cast<int>(std::max<uint32_t>(1, fs.stepwise.step_width));
                    c.minHeight = static_cast<int>(fs.stepwise.min_height);
                    c.maxHeight = static_cast<int>(fs.stepwise.max_height);
                    c.stepHeight = static_cast<int>(std::max<uint32_t>(1, fs.stepwise.step_height));
                }
                out.push_back(c);
                // Stepwise and continuous ranges are reported only at index 0, so the inner walk
                // ends after the first one.
                if (fs.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                    break;
            }
        }
        return out;
    }

    bool setFormat(uint32_t fourcc, int width, int height, PixFormat* actual) override
    {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.pixelformat = fourcc;
        f.fmt.pix.width = static_cast<uint32_t>(width);
        f.fmt.pix.height = static_cast<uint32_t>(height);
        f.fmt.pix.field = V4L2_FIELD_NONE;
        // On failure refused() records whether EBUSY caused it, for busy(); on success actual
        // receives the width, height and stride the driver may have adjusted.
        if (xioctl(fd_, VIDIOC_S_FMT, &f) != 0)
            return refused();
        if (actual)
            fill(f, actual);
        return true;
    }

    bool format(PixFormat* out) override
    {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_G_FMT, &f) != 0)
            return false;
        fill(f, out);
        return true;
    }

    bool setFrameRate(double fps) override
    {
        if (fps <= 0)
            return false;
        v4l2_streamparm p{};
        p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Only drivers that advertise TIMEPERFRAME accept a frame interval; otherwise this returns
        // false without trying.
        if (xioctl(fd_, VIDIOC_G_PARM, &p) != 0 || !(p.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
            return false;
        // Time per frame is numerator/denominator seconds: fps 30 gives 1000/30000 and fps 29.97
        // gives 1000/29970, with the +0.5 rounding to the nearest thousandth of a frame per
        // second.
        p.parm.capture.timeperframe.numerator = 1000;
        p.parm.capture.timeperframe.denominator = static_cast<uint32_t>(fps * 1000.0 + 0.5);
        return xioctl(fd_, VIDIOC_S_PARM, &p) == 0;
    }

    bool queryControl(uint32_t cid, ControlInfo* out) override
    {
        v4l2_queryctrl q{};
        q.id = cid;
        // Controls the driver marks disabled count as absent.
        if (xioctl(fd_, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
            return false;
        out->minimum = q.minimum;
        out->maximum = q.maximum;
        out->step = q.step;
        out->defaultValue = q.default_value;
        return true;
    }

    bool getControl(uint32_t cid, int32_t* value) override
    {
        v4l2_control c{};
        c.id = cid;
        if (xioctl(fd_, VIDIOC_G_CTRL, &c) != 0)
            return false;
        *value = c.value;
        return true;
    }

    bool setControl(uint32_t cid, int32_t value) override
    {
        v4l2_control c{};
        c.id = cid;
        c.value = value;
        return xioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
    }

    bool startStreaming(int bufferCount) override
    {
        // Any earlier buffer set is released first, so calling again restarts with a fresh set.
        stopStreaming();
        v4l2_requestbuffers rb{};
        rb.count = static_cast<uint32_t>(bufferCount);
        rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        rb.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_REQBUFS, &rb) != 0)
            return refused();
        // rb.count now holds what the driver granted, which may differ from what was asked; below
        // two the start fails.
        if (rb.count < 2)
            return false;
        for (uint32_t i = 0; i < rb.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (xioctl(fd_, VIDIOC_QUERYBUF, &b) != 0)
                return failStart();
            void* p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
            if (p == MAP_FAILED)
                return failStart();
            // The mapping is recorded before queuing, so failStart() unmaps it too if QBUF fails.
            maps_.push_back({static_cast<uint8_t*>(p), b.length});
            if (xioctl(fd_, VIDIOC_QBUF, &b) != 0)
                return failStart();
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
            // refused() reads errno before failStart(), whose own ioctls could overwrite it.
            refused();
            return failStart();
        }
        streaming_ = true;
        // A successful start clears any earlier EBUSY note.
        busy_ = false;
        return true;
    }

    void stopStreaming() override
    {
        if (streaming_) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // STREAMOFF takes every buffer back from the driver, queued or not.
            xioctl(fd_, VIDIOC_STREAMOFF, &type);
            streaming_ = false;
        }
        for (auto& m : maps_)
            ::munmap(m.first, m.second);
        // A count of zero asks the driver to free its buffers; it is sent only when buffers were
        // mapped, after they are unmapped.
        if (!maps_.empty()) {
            maps_.clear();
            v4l2_requestbuffers rb{};
            rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            rb.memory = V4L2_MEMORY_MMAP;
            xioctl(fd_, VIDIOC_REQBUFS, &rb);
        }
    }

    Wait waitFrame(int timeoutMs, FrameRef* out) override
    {
        // wake_ is polled beside the node so interrupt() can end the wait; the eventfd counter is
        // never read, so once written it stays readable and every later wait also returns
        // Interrupted.
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int r = ::poll(p, 2, timeoutMs);
        // A signal during poll is reported as Timeout, so the caller simply waits again.
        if (r < 0)
            return errno == EINTR ? Wait::Timeout : Wait::Lost;
        // The wake-up is checked before the timeout and frame cases, so it wins even when a frame
        // is ready.
        if (p[1].revents)
            return Wait::Interrupted;
        if (r == 0)
            return Wait::Timeout;
        if (p[0].revents & POLLNVAL)
            return Wait::Lost;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        // The node is nonblocking, so DQBUF fails instead of blocking when poll woke without a
        // filled buffer.
        if (xioctl(fd_, VIDIOC_DQBUF, &b) != 0) {
            if (errno == ENODEV || errno == EIO || (p[0].revents & POLLHUP))
                return Wait::Lost;
            if (p[0].revents & POLLERR) {
                // Also raised while every buffer is out of the driver's hands;
                // only a node that stopped answering is gone.
                v4l2_capability cap{};
                if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) != 0 && errno == ENODEV)
                    return Wait::Lost;
                // A short wait of up to 10 ms on wake_ alone keeps the caller from polling the
                // erroring node again at once, and still returns Interrupted if interrupt()
                // arrives meanwhile.
                pollfd w{wake_, POLLIN, 0};
                if (::poll(&w, 1, 10) > 0)
                    return Wait::Interrupted;
            }
            return Wait::Timeout;
        }
        // An index past the mapped set cannot be handed out, so it is reported as a lost device.
        if (b.index >= maps_.size())
            return Wait::Lost;
        // The buffer stays dequeued and out of the driver's hands until requeue(index) queues it
        // back.
        out->index = static_cast<int>(b.index);
        out->data = maps_[b.index].first;
        out->length = maps_[b.index].second;
        out->bytesUsed = b.bytesused;
        out->error = (b.flags & V4L2_BUF_FLAG_ERROR) != 0;
        return Wait::Frame;
    }

    void requeue(int index) override
    {
        // Out-of-range indexes, such as the -1 of an unset FrameRef, are ignored; a failing QBUF
        // is not reported.
        if (index < 0 || static_cast<size_t>(index) >= maps_.size())
            return;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = static_cast<uint32_t>(index);
        xioctl(fd_, VIDIOC_QBUF, &b);
    }

    void interrupt() override
    {
        // Adds 1 to the eventfd counter, making it readable; the nonblocking write fails quietly
        // if the counter is full.
        uint64_t one = 1;
        if (wake_ >= 0)
            (void)!::write(wake_, &one, sizeof one);
    }

private:
    static void fill(const v4l2_format& f, PixFormat* out)
    {
        out->fourcc = f.fmt.pix.pixelformat;
        out->width = static_cast<int>(f.fmt.pix.width);
        out->height = static_cast<int>(f.fmt.pix.height);
        out->bytesPerLine = f.fmt.pix.bytesperline;
        out->sizeImage = f.fmt.pix.sizeimage;
    }
    // True only after refused() saw EBUSY and until the next successful start or a refusal for
    // another reason.
    bool busy() const override { return busy_; }
    // Notes why the call just refused was refused.
    bool refused()
    {
        // EBUSY means another program holds the stream; any other errno clears the note.
        busy_ = errno == EBUSY;
        return false;
    }
    bool failStart()
    {
        // Releases whatever a partial start mapped or queued, returning the device to its idle
        // state.
        stopStreaming();
        return false;
    }

    int fd_;
    int wake_;
    bool streaming_ = false;
    bool busy_ = false;
    // One (address, length) pair per driver buffer, in buffer-index order.
    std::vector<std::pair<uint8_t*, size_t>> maps_;
};

class V4l2Backend final : public VideoBackend
{
public:
    std::vector<NodeInfo> enumerate() override
    {
        std::vector<std::pair<int, std::string>> nodes;
        if (DIR* d = ::opendir("/dev")) {
            while (dirent* e = ::readdir(d)) {
                // Only names of the form video<digits> are taken: "video12" gives 12, while
                // "video" or "video0x" is skipped because no digit was read or a character trails.
                if (std::strncmp(e->d_name, "video", 5) != 0)
                    continue;
                char* end = nullptr;
                long n = std::strtol(e->d_name + 5, &end, 10);
                if (end == e->d_name + 5 || *end)
                    continue;
                nodes.emplace_back(static_cast<int>(n), std::string("/dev/") + e->d_name);
            }
            ::closedir(d);
        }
        // Sorting by the parsed number puts /dev/video2 before /dev/video10, which plain name
        // order would not.
        std::sort(nodes.begin(), nodes.end());
        std::vector<NodeInfo> out;
        for (const auto& [n, path] : nodes) {
            // Opened nonblocking so probing never waits; each node is closed right after its
            // capability query.
            int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            NodeInfo info;
            info.path = path;
            if (isCaptureNode(fd, &info))
                out.push_back(info);
            ::close(fd);
        }
        return out;
    }

    std::unique_ptr<VideoDevice> open(const std::string& path) override
    {
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        // Nodes without video capture and streaming, such as metadata nodes, are refused and their
        // fd closed.
        if (!isCaptureNode(fd, nullptr)) {
            ::close(fd);
            return nullptr;
        }
        // The device takes ownership of fd and closes it in its destructor.
        return std::make_unique<V4l2Device>(fd);
    }
};

}  // namespace

// Each call builds a new backend, which holds no state of its own.
std::shared_ptr<VideoBackend> makeV4l2Backend()
{
    return std::make_shared<V4l2Backend>();
}

}  // namespace vyrnos::camera
