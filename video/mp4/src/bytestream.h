// Buffered byte stream over a file or a memory area. All MP4 writing and all
// MP4/qdx reading goes through it, so that many small box and sample writes
// become few system calls and every read is bounded by what the target holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qmp4 {

enum OpenFlags { kRead = 0, kWrite = 1, kReadWrite = 2 };

// Where the bytes end up: a file or a growable memory area.
class Target {
public:
    virtual ~Target() = default;
    virtual int read(uint8_t* buf, int n) = 0;          // bytes read, 0 at end, <0 error
    virtual int write(const uint8_t* buf, int n) = 0;   // bytes written or <0
    virtual int64_t seek(int64_t off, int whence) = 0;  // new position or <0
    virtual int64_t size() = 0;                         // <0 when unknown
};

constexpr size_t kMaxPath = 1024;

// Resolves "." and ".." elements; false when the result does not fit kMaxPath.
bool canonicalisePath(const std::string& in, std::string& out);

class FileTarget : public Target {
public:
    static std::unique_ptr<FileTarget> open(const char* path, int flags);
    ~FileTarget() override;
    int read(uint8_t* buf, int n) override;
    int write(const uint8_t* buf, int n) override;
    int64_t seek(int64_t off, int whence) override;
    int64_t size() override;

private:
    int fd_ = -1;
};

// The memory area grows by half of itself plus one, keeping what it holds.
class MemTarget : public Target {
public:
    MemTarget() = default;
    explicit MemTarget(std::vector<uint8_t> data) : data_(std::move(data)), size_(data_.size()) {}
    int read(uint8_t* buf, int n) override;
    int write(const uint8_t* buf, int n) override;
    int64_t seek(int64_t off, int whence) override;
    int64_t size() override { return (int64_t)size_; }
    size_t capacity() const { return data_.size(); }
    // The bytes written so far.
    std::vector<uint8_t> take();
    const uint8_t* data() const { return data_.data(); }

private:
    std::vector<uint8_t> data_;  // data_.size() is the capacity
    size_t size_ = 0;
    size_t pos_ = 0;
};

void setDefaultBufferSize(int size);  // 0 selects 32768
int defaultBufferSize();

class ByteStream {
public:
    ByteStream(std::unique_ptr<Target> target, bool writing, int bufferSize = 0);
    ~ByteStream() = default;  // does not flush: writers flush or seek before closing
    static std::unique_ptr<ByteStream> openFile(const char* path, int flags);
    // A writing stream into memory (moov measuring, tests).
    static std::unique_ptr<ByteStream> openMemory();
    // A reading stream over bytes (tests, fuzzing).
    static std::unique_ptr<ByteStream> openMemory(std::vector<uint8_t> bytes);

    void w8(uint8_t v);
    void wb16(uint16_t v);
    void wb24(uint32_t v);
    void wb32(uint32_t v);
    void wb64(uint64_t v);
    void write(const uint8_t* p, size_t n);
    void tag(const char* t);  // four characters
    void flush();

    size_t read(uint8_t* dst, size_t n);
    // Big-endian integer reads; missing bytes read as zero and set eof().
    uint8_t r8();
    uint16_t rb16();
    uint32_t rb24();
    uint32_t rb32();
    uint64_t rb64();

    int64_t seek(int64_t off, int whence);
    int64_t tell() { return seek(0, 1); }
    int64_t size();
    int error() const { return error_; }
    void clearError() { error_ = 0; }
    bool eof() const { return eof_; }
    Target* target() { return target_.get(); }

private:
    void flushBuffer();
    void fill();

    std::unique_ptr<Target> target_;
    std::vector<uint8_t> buf_;
    size_t ptr_ = 0;   // current pointer into buf_
    size_t end_ = 0;   // reading: valid bytes; writing: highest byte written
    int64_t bufPos_ = 0;  // target position of buf_[0]
    bool writing_;
    bool eof_ = false;
    bool mustFlush_ = false;
    int error_ = 0;
};

// Bit-level helpers for ADTS and AudioSpecificConfig.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t len) : data_(data), len_(len) {}
    uint32_t get(int n);  // 1..32; bits past the end read as zero
    int get1();           // -1 when no bit is left
    void skip(int n);
    size_t bitsLeft() const { return len_ * 8 > pos_ ? len_ * 8 - pos_ : 0; }

private:
    const uint8_t* data_;
    size_t len_;
    size_t pos_ = 0;
};

class BitWriter {
public:
    BitWriter(uint8_t* out, size_t len) : out_(out), len_(len) {}
    void put(int n, uint32_t value);
    void flush();
    size_t bytes() const { return (bits_ + 7) / 8; }

private:
    uint8_t* out_;
    size_t len_;
    size_t bits_ = 0;
};

}  // namespace qmp4
