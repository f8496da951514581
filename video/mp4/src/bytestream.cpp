/*
 * Moves bytes between callers and a file or memory target through one buffer, and packs or unpacks
 * single bits in plain byte arrays. The stream keeps the buffer's target position, the pointer
 * inside it and the end of its data; reads refill the buffer, while writes empty it when it is
 * full or when a seek leaves it. While writing, the target stands at the buffer's start; while
 * reading, it stands just past the buffered bytes. Errors from reads and writes are kept in the
 * stream rather than returned, so callers have to ask for them, and writers must flush before they
 * close.
 */
#include "bytestream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmp4 {

static std::atomic<int> g_bufferSize{0};

void setDefaultBufferSize(int size) { g_bufferSize = size; }
int defaultBufferSize()
{
    // One load into a local makes the test and the returned value agree even if another thread
    // changes the setting in between.
    int s = g_bufferSize;
    return s > 0 ? s : 32768;
}

// Works on the text alone and never looks at the file system, so symbolic links are not resolved.
// For example "/a/./b/../c" leaves the parts a and c and gives "/a/c". On failure out is left
// unchanged.
bool canonicalisePath(const std::string& in, std::string& out)
{
    if (in.empty() || in.size() > kMaxPath)
        return false;
    const bool absolute = in[0] == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= in.size()) {
        size_t j = in.find('/', i);
        if (j == std::string::npos)
            j = in.size();
        std::string part = in.substr(i, j - i);
        if (part == "..") {
            // A ".." removes the part before it. At the root of an absolute path it is dropped, so
            // "/../x" becomes "/x", while a relative path keeps it, so "../x" stays as it is.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string r = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            r += '/';
        r += parts[k];
    }
    // A relative path that cancels itself out, such as "a/..", names the current directory.
    if (r.empty())
        r = ".";
    if (r.size() >= kMaxPath)
        return false;
    out = r;
    return true;
}

std::unique_ptr<FileTarget> FileTarget::open(const char* path, int flags)
{
    if (!path)
        return nullptr;
    std::string canon;
    if (std::strlen(path) > kMaxPath || !canonicalisePath(path, canon))
        return nullptr;
    int oflags;
    // kReadWrite is tested first, so it wins when both bits are set. Both writing modes empty an
    // existing file.
    if (flags & kReadWrite)
        oflags = O_RDWR | O_CREAT | O_TRUNC;
    else if (flags & kWrite)
        oflags = O_WRONLY | O_CREAT | O_TRUNC;
    else
        oflags = O_RDONLY;
    int fd = ::open(canon.c_str(), oflags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // A directory can be opened read-only without an error, so it has to be rejected here. The
    // descriptor has no owner yet and must be closed by hand.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto t = std::unique_ptr<FileTarget>(new FileTarget);
    t->fd_ = fd;
    return t;
}

FileTarget::~FileTarget()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int FileTarget::read(uint8_t* buf, int n)
{
    ssize_t r;
    do {
        r = ::read(fd_, buf, (size_t)n);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : (int)r;
}

int FileTarget::write(const uint8_t* buf, int n)
{
    int done = 0;
    // The system may accept only part of the data, so the loop goes on from where it stopped. The
    // caller gets either the full n or a negative error, not a short count.
    while (done < n) {
        ssize_t r = ::write(fd_, buf + done, (size_t)(n - done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r < 0 ? -errno : -ENOSPC;
        done += (int)r;
    }
    return done;
}

int64_t FileTarget::seek(int64_t off, int whence)
{
    off_t r = ::lseek(fd_, (off_t)off, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    return r < 0 ? -errno : (int64_t)r;
}

int64_t FileTarget::size()
{
    struct stat st;
    if (fstat(fd_, &st) != 0)
        return -errno;
    return (int64_t)st.st_size;
}

int MemTarget::read(uint8_t* buf, int n)
{
    if (pos_ >= size_ || n <= 0)
        return 0;
    size_t k = std::min((size_t)n, size_ - pos_);
    std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return (int)k;
}

int MemTarget::write(const uint8_t* buf, int n)
{
    if (n <= 0)
        return 0;
    // Writing starts at pos_, which may lie past size_ after a seek. resize() fills new space with
    // zeros, so such a gap reads back as zeros.
    size_t need = pos_ + (size_t)n;
    if (need > data_.size()) {
        size_t cap = data_.size();
        if (cap == 0)
            cap = need;
        // A capacity of 100 with 200 needed grows to 151 and then 227. The plus one matters at
        // capacity 1, where half rounds down to 0 and the loop would never end.
        while (cap < need)
            cap += cap / 2 + 1;
        data_.resize(cap);
    }
    std::memcpy(data_.data() + pos_, buf, (size_t)n);
    pos_ = need;
    size_ = std::max(size_, pos_);
    return n;
}

int64_t MemTarget::seek(int64_t off, int whence)
{
    int64_t base = whence == 0 ? 0 : whence == 1 ? (int64_t)pos_ : (int64_t)size_;
    int64_t p = base + off;
    if (p < 0 || whence < 0 || whence > 2)
        return -1;
    // Positions past the end are accepted: a read there returns 0, and a write extends the area.
    pos_ = (size_t)p;
    return p;
}

std::vector<uint8_t> MemTarget::take()
{
    std::vector<uint8_t> r(std::move(data_));
    // Cuts off the spare capacity, so the caller gets only the bytes up to size_. The target is
    // empty and reusable afterwards.
    r.resize(size_);
    data_.clear();
    size_ = pos_ = 0;
    return r;
}

ByteStream::ByteStream(std::unique_ptr<Target> target, bool writing, int bufferSize)
    : target_(std::move(target)), writing_(writing)
{
    buf_.resize((size_t)(bufferSize > 0 ? bufferSize : defaultBufferSize()));
}

std::unique_ptr<ByteStream> ByteStream::openFile(const char* path, int flags)
{
    auto t = FileTarget::open(path, flags);
    if (!t)
        return nullptr;
    return std::make_unique<ByteStream>(std::move(t), (flags & (kWrite | kReadWrite)) != 0);
}

std::unique_ptr<ByteStream> ByteStream::openMemory()
{
    return std::make_unique<ByteStream>(std::make_unique<MemTarget>(), true, 1024);
}

std::unique_ptr<ByteStream> ByteStream::openMemory(std::vector<uint8_t> bytes)
{
    return std::make_unique<ByteStream>(std::make_unique<MemTarget>(std::move(bytes)), false, 4096);
}

// Writes out everything up to end_, not just up to ptr_, because a seek back inside the buffer
// leaves valid bytes after the pointer. The first write error is kept until clearError().
void ByteStream::flushBuffer()
{
    if (!writing_)
        return;
    if (end_ > 0) {
        int r = target_->write(buf_.data(), (int)end_);
        if (r < 0 && !error_)
            error_ = r;
    }
    bufPos_ += (int64_t)ptr_;
    // Bytes written beyond ptr_ (after a seek back inside the buffer) are on
    // the target now; position the target where the pointer stands.
    if (end_ != ptr_)
        target_->seek(bufPos_, 0);
    ptr_ = end_ = 0;
}

void ByteStream::write(const uint8_t* p, size_t n)
{
    while (n > 0) {
        size_t room = buf_.size() - ptr_;
        size_t k = std::min(room, n);
        std::memcpy(buf_.data() + ptr_, p, k);
        ptr_ += k;
        end_ = std::max(end_, ptr_);
        p += k;
        n -= k;
        // Flushing as soon as the buffer is full leaves room above zero for the next pass; without
        // it the loop could not advance.
        if (ptr_ == buf_.size())
            flushBuffer();
    }
}

void ByteStream::w8(uint8_t v) { write(&v, 1); }
void ByteStream::wb16(uint16_t v)
{
    uint8_t b[2] = {(uint8_t)(v >> 8), (uint8_t)v};
    write(b, 2);
}
void ByteStream::wb24(uint32_t v)
{
    uint8_t b[3] = {(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
    write(b, 3);
}
void ByteStream::wb32(uint32_t v)
{
    uint8_t b[4] = {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
    write(b, 4);
}
void ByteStream::wb64(uint64_t v)
{
    wb32((uint32_t)(v >> 32));
    wb32((uint32_t)v);
}
// Exactly four bytes are read from t and no terminator is looked for.
void ByteStream::tag(const char* t) { write(reinterpret_cast<const uint8_t*>(t), 4); }

void ByteStream::flush()
{
    flushBuffer();
    mustFlush_ = false;
}

void ByteStream::fill()
{
    // The old contents are dropped, so the buffer's start moves past them to where the target
    // already stands. This relies on ptr_ having reached end_.
    bufPos_ += (int64_t)end_;
    ptr_ = end_ = 0;
    int r = target_->read(buf_.data(), (int)buf_.size());
    if (r <= 0) {
        eof_ = true;
        if (r < 0)
            error_ = r;
        return;
    }
    end_ = (size_t)r;
}

size_t ByteStream::read(uint8_t* dst, size_t n)
{
    size_t got = 0;
    while (got < n) {
        size_t avail = end_ - ptr_;
        if (avail == 0) {
            if (n - got > buf_.size()) {
                // A large read goes straight into the destination.
                bufPos_ += (int64_t)end_;
                ptr_ = end_ = 0;
                // Target::read() takes an int, so one request is capped at 1 GiB and the loop
                // fetches the rest.
                int want = (int)std::min<size_t>(n - got, 1u << 30);
                int r = target_->read(dst + got, want);
                if (r <= 0) {
                    eof_ = true;
                    if (r < 0)
                        error_ = r;
                    break;
                }
                bufPos_ += r;
                got += (size_t)r;
                continue;
            }
            fill();
            if (end_ == 0)
                break;
            continue;
        }
        size_t k = std::min(avail, n - got);
        std::memcpy(dst + got, buf_.data() + ptr_, k);
        ptr_ += k;
        got += k;
    }
    return got;
}

uint8_t ByteStream::r8()
{
    uint8_t b = 0;
    read(&b, 1);
    return b;
}
uint16_t ByteStream::rb16()
{
    uint8_t b[2] = {0, 0};
    read(b, 2);
    return (uint16_t)(b[0] << 8 | b[1]);
}
uint32_t ByteStream::rb24()
{
    uint8_t b[3] = {0, 0, 0};
    read(b, 3);
    return (uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | b[2];
}
uint32_t ByteStream::rb32()
{
    uint8_t b[4] = {0, 0, 0, 0};
    read(b, 4);
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}
uint64_t ByteStream::rb64()
{
    // The high word is read in its own statement because the order of two rb32() calls within one
    // expression is not fixed.
    uint64_t hi = rb32();
    return hi << 32 | rb32();
}

int64_t ByteStream::seek(int64_t off, int whence)
{
    int64_t cur = bufPos_ + (int64_t)ptr_;
    if (whence == 1) {
        // This is the path tell() takes; it touches neither the buffer nor the target.
        if (off == 0)
            return cur;
        off += cur;
    } else if (whence != 0) {
        return -1;
    }
    if (off < 0)
        return -1;
    // With bufPos_ 1000 and end_ 300, a seek to 1200 only sets ptr_ to 200. Once a writing stream
    // has left its buffer, mustFlush_ turns this shortcut off until flush() is called.
    if (off >= bufPos_ && off <= bufPos_ + (int64_t)end_ && !mustFlush_) {
        ptr_ = (size_t)(off - bufPos_);
    } else {
        if (writing_) {
            flushBuffer();
            mustFlush_ = true;
        }
        int64_t r = target_->seek(off, 0);
        if (r < 0)
            return r;
        // The position changes only after the target has accepted the seek.
        bufPos_ = off;
        ptr_ = end_ = 0;
    }
    eof_ = false;
    return off;
}

int64_t ByteStream::size()
{
    int64_t s = target_->size();
    // Bytes still in the buffer are not on the target yet, so the larger of the two ends counts.
    if (writing_)
        s = std::max(s, bufPos_ + (int64_t)end_);
    return s;
}

uint32_t BitReader::get(int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        int b = get1();
        v = v << 1 | (uint32_t)(b > 0 ? b : 0);
    }
    return v;
}

int BitReader::get1()
{
    if (pos_ >= len_ * 8)
        return -1;
    // Bits are taken from the top of each byte down: position 0 is the 0x80 bit, position 7 the
    // 0x01 bit.
    int b = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return b;
}

void BitReader::skip(int n) { pos_ += (size_t)n; }

// Stores the low n bits of value, highest first. Bits that would fall past the end of the output
// are dropped.
void BitWriter::put(int n, uint32_t value)
{
    for (int i = n - 1; i >= 0; --i) {
        size_t byte = bits_ >> 3;
        if (byte >= len_)
            return;
        // Each byte is cleared when its first bit arrives, so the caller need not initialise the
        // output.
        if ((bits_ & 7) == 0)
            out_[byte] = 0;
        if ((value >> i) & 1)
            out_[byte] |= (uint8_t)(0x80 >> (bits_ & 7));
        ++bits_;
    }
}

// Nothing is held back, since put() stores each bit directly in the output.
void BitWriter::flush() {}

}  // namespace qmp4
