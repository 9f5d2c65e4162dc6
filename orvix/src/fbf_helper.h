// Parameter-file transfer state of one accessor: the open file, the
// destination of the transfer and which units accepted the current step.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace orvix {

class FbfHelper
{
public:
    FbfHelper() = default;
    ~FbfHelper();
    FbfHelper(const FbfHelper&) = delete;
    FbfHelper& operator=(const FbfHelper&) = delete;

    // Closes any open file and opens path for reading; 0 or -1.
    int loadLocalFile(const char* path);
    bool hasFile() const { return file_ != nullptr; }
    // MD5 of the whole file as 32 lowercase hex characters and a zero
    // (text needs 33 bytes); the position goes back to the start. -1 without
    // a file or on a read error.
    int getFileMd5(char* text);
    // Size in bytes, position left at the start; -1 without a file.
    long long getFileSize();
    // Up to size bytes from the current position; -1 without a file.
    int getCurrentBuffer(unsigned char* buffer, size_t size);

    // The destination of the frames, and the units that must accept each
    // step (the destination's units that are present; the destination itself
    // when not given).
    void setFbfDeviceDst(uint16_t dst) { dst_ = required_ = dst; }
    void setFbfDeviceDst(uint16_t dst, uint16_t required)
    {
        dst_ = dst;
        required_ = required;
    }
    uint16_t getFbfDeviceDst() const { return dst_; }
    uint16_t requiredMask() const { return required_; }
    // ORs src into the answered mask; true when every unit that must accept
    // has answered. Other units do not count.
    bool isAllDevicesReady(uint16_t src);
    void resetReadyFlag() { answered_ = 0; }
    uint16_t answeredMask() const { return answered_; }
    // Closes the file; destination and answered mask back to 0.
    void fbfEnd();

    // Flow state: the start runs on the caller's thread, steps on the queue
    // worker, the time-out on the watchdog; all under mu.
    enum class Phase { Idle, Announced, Chunks, Ending };
    std::recursive_mutex mu;
    std::atomic<Phase> phase{Phase::Idle};
    uint64_t generation = 0;
    // Silence after which the transfer fails.
    std::chrono::milliseconds timeout{30000};
    bool active() const { return phase != Phase::Idle; }

private:
    FILE* file_ = nullptr;
    uint16_t dst_ = 0;
    uint16_t required_ = 0;
    uint16_t answered_ = 0;
};

}  // namespace orvix
