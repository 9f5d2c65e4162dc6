// A capture-chip library that records every call (with the thread it came
// on) and answers as scripted; a download can be held until released.
#pragma once

#include "CapflashLibrary.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Every overridden call takes mu_, appends a Call to calls_ and answers from the public fields, so
// a test can check what the device asked for, in what order, and from which thread. Only
// downloadFirmware can block.
class FakeCapflash : public CapflashLibrary
{
public:
    // One recorded call. The name carries the argument where there is one, e.g. "setChip2", "mic1"
    // or "select sim:capchip:fake". The thread is the caller's id, taken when the call was
    // entered.
    struct Call
    {
        std::string name;
        std::thread::id thread;
    };

    // Scripted answers: set them through script() once the worker may run.
    std::vector<std::string> chips{"sim:capchip:fake"};  // paths the search finds
    std::wstring version = L"01020304";
    // If empty, readSerialNumber leaves the caller's buffer untouched. If longer than the
    // requested count, only the first count bytes are copied.
    std::vector<uint8_t> serial;  // copied into the caller's 32 bytes
    // Copied into readMicGain's buffer only while readOk is 1.
    std::array<uint8_t, 2> record{{100, 0}};
    int readOk = 1;
    int writeResult = 1;
    int micResult = 1;
    int hdmiResult = 1;
    int micStatus = 1;
    int hdmiStatus = 0;
    // Returned once a download is let go, whether it was held or not.
    int downloadResult = 106;

    // Runs fn under mu_, the same lock every answer reads the fields under, so a script change
    // cannot race a call arriving on the device's worker thread.
    template <typename Fn> void script(Fn fn)
    {
        std::lock_guard<std::mutex> l(mu_);
        fn(*this);
    }

    // Returns a copy taken under the lock, so the caller can iterate it while the worker keeps
    // recording.
    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> l(mu_);
        return calls_;
    }
    // Every call but the selections, which selected() lists.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        // rfind with position 0 is a prefix test: only names that start with "select " are
        // skipped.
        for (const Call& c : calls())
            if (c.name.rfind("select ", 0) != 0)
                out.push_back(c.name);
        return out;
    }
    std::vector<std::string> selected() const
    {
        std::vector<std::string> out;
        for (const Call& c : calls())
            if (c.name.rfind("select ", 0) == 0)
                out.push_back(c.name.substr(7));
        return out;
    }
    std::vector<std::array<uint8_t, 2>> writes() const
    {
        std::lock_guard<std::mutex> l(mu_);
        return writes_;
    }
    std::vector<uint8_t> image() const
    {
        std::lock_guard<std::mutex> l(mu_);
        return image_;
    }
    // Exact match on the whole name, so "mic1" does not match "mic0" or "mic".
    bool called(const std::string& name) const
    {
        for (const Call& c : calls())
            if (c.name == name)
                return true;
        return false;
    }

    // Downloads wait inside the library until release().
    void holdDownloads()
    {
        std::lock_guard<std::mutex> l(mu_);
        hold_ = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> l(mu_);
            hold_ = false;
        }
        cv_.notify_all();
    }
    // Lets a test poll until the worker is parked inside downloadFirmware before it releases it.
    bool downloading() const
    {
        std::lock_guard<std::mutex> l(mu_);
        return downloading_;
    }

    int deviceConnect() override
    {
        // Answers with the number of scripted chips, so an empty list answers 0.
        return note("connect", [this] { return int(chips.size()); });
    }
    int setChip(uint8_t index) override
    {
        // Succeeds only when index < chips.size(). With the single default chip, only index 0
        // answers 1.
        return note("setChip" + std::to_string(index), [this, index] { return chips.size() > index ? 1 : 0; });
    }
    int setChipByPath(const char* path) override
    {
        // A null path is recorded as "select " and matches only if chips holds an empty string.
        const std::string p = path ? path : "";
        return note("select " + p, [this, p] { return std::find(chips.begin(), chips.end(), p) != chips.end(); });
    }
    int downloadFirmware(uint8_t* image, uint32_t length) override
    {
        // Locks mu_ itself rather than going through note, because it must wait on cv_. The wait
        // gives up mu_, so other calls and release() can proceed while a download is held.
        std::unique_lock<std::mutex> l(mu_);
        calls_.push_back({"download", std::this_thread::get_id()});
        // The image is copied before the wait, so a test can inspect it while the download is
        // still held.
        image_.assign(image, image + length);
        downloading_ = true;
        // Returns at once when hold_ is false.
        cv_.wait(l, [this] { return !hold_; });
        downloading_ = false;
        return downloadResult;
    }
    int micOnControl(uint8_t on) override
    {
        return note("mic" + std::to_string(on), [this] { return micResult; });
    }
    int hdmiAudioOn(uint8_t on) override
    {
        return note("hdmi" + std::to_string(on), [this] { return hdmiResult; });
    }
    int getMicStatus() override
    {
        return note("getMic", [this] { return micStatus; });
    }
    int getHdmiAudioStatus() override
    {
        return note("getHdmi", [this] { return hdmiStatus; });
    }
    int readVersion(uint8_t, wchar_t* text) override
    {
        return note("readVersion", [this, text] {
            // The library writes at most 8 characters and a terminator.
            std::wstring v = version.substr(0, 8);
            // size() + 1 also copies the terminator.
            std::wmemcpy(text, v.c_str(), v.size() + 1);
            return 1;
        });
    }
    int readSerialNumber(uint8_t count, uint8_t* out) override
    {
        return note("readSerial", [this, count, out] {
            if (!serial.empty())
                std::memcpy(out, serial.data(), std::min<size_t>(count, serial.size()));
            // Answers count whatever the serial's length. For example, with count 32 and 13
            // scripted bytes, 13 are copied and 32 is returned, and bytes 13 to 31 keep what the
            // caller had.
            return int(count);
        });
    }
    int writeMicGain(uint8_t* gain) override
    {
        return note("writeGain", [this, gain] {
            // Reads two bytes from gain and records them in writes_ under the lock held by note.
            writes_.push_back({{gain[0], gain[1]}});
            return writeResult;
        });
    }
    int readMicGain(uint8_t* gain) override
    {
        return note("readGain", [this, gain] {
            // On any other value the buffer is left as it was and that value is returned.
            if (readOk == 1) {
                gain[0] = record[0];
                gain[1] = record[1];
            }
            return readOk;
        });
    }

private:
    // The lock is held while answer runs, so answers may read the scripted fields and push to
    // writes_ without locking again. An answer must not call back into this object, because the
    // mutex is not recursive.
    template <typename Answer> int note(const std::string& name, Answer answer)
    {
        std::lock_guard<std::mutex> l(mu_);
        calls_.push_back({name, std::this_thread::get_id()});
        return answer();
    }

    // Mutable so that the const accessors can lock it.
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Call> calls_;
    std::vector<std::array<uint8_t, 2>> writes_;
    std::vector<uint8_t> image_;
    // False by default, so downloads return immediately unless holdDownloads() was called.
    bool hold_ = false;
    bool downloading_ = false;
};
