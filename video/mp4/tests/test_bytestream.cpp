// The buffered byte stream, the memory area and the bit helpers.
#include "bytestream.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

using namespace qmp4;

namespace {

// Counts the writes that reach the target.
class CountingTarget : public MemTarget {
public:
    int writes = 0;
    int write(const uint8_t* b, int n) override
    {
        // The call is counted and then passed on, so the test can check both the number of writes
        // and the bytes.
        ++writes;
        return MemTarget::write(b, n);
    }
};

TEST(FilePath, longerThan1024BytesFailsToOpen)
{
    // One byte more than the longest path allowed.
    std::string p(1025, 'a');
    EXPECT_EQ(ByteStream::openFile(p.c_str(), kReadWrite), nullptr);
    EXPECT_EQ(ByteStream::openFile(nullptr, kRead), nullptr);
}

TEST(FilePath, dotElementsAreResolved)
{
    std::string out;
    ASSERT_TRUE(canonicalisePath("rec/./a/../b.mp4", out));
    EXPECT_EQ(out, "rec/b.mp4");
    // A ".." at the root has nothing to remove and is dropped, so the path never climbs above "/".
    ASSERT_TRUE(canonicalisePath("/x/../../y", out));
    EXPECT_EQ(out, "/y");
}

TEST(ByteStreamWrite, seekBackInsideTheBufferChangesTheByteWithoutAFileWrite)
{
    auto target = std::make_unique<CountingTarget>();
    // The stream takes ownership of the target; the raw pointer stays valid as long as the stream
    // lives.
    CountingTarget* tgt = target.get();
    ByteStream s(std::move(target), true, 64);
    const uint8_t three[3] = {1, 2, 3};
    s.write(three, 3);
    // Relative to the current position: 3 - 2 = 1, still inside the 64-byte buffer.
    EXPECT_EQ(s.seek(-2, 1), 1);
    s.w8(9);
    EXPECT_EQ(tgt->writes, 0);
    // Goes back behind the third byte before the flush, which then carries 1, 9, 3 in a single
    // write.
    s.seek(3, 0);
    s.flush();
    EXPECT_EQ(tgt->writes, 1);
    EXPECT_EQ(tgt->take(), (t::Bytes{1, 9, 3}));
}

TEST(ByteStreamWrite, patchesBehindTheBufferLandInPlace)
{
    auto target = std::make_unique<MemTarget>();
    MemTarget* tgt = target.get();
    // With a buffer of 16 bytes the early bytes have left it long before byte 5 is patched.
    ByteStream s(std::move(target), true, 16);
    for (int i = 0; i < 100; ++i)
        s.w8((uint8_t)i);
    s.seek(5, 0);
    s.wb32(0xAABBCCDD);
    // Appending needs the position at the end again; otherwise the next byte would replace byte 9.
    s.seek(100, 0);
    s.w8(0xEE);
    s.flush();
    t::Bytes b = tgt->take();
    ASSERT_EQ(b.size(), 101u);
    // Bytes 4 and 9 are the neighbours of the four patched bytes and show that the patch neither
    // starts early nor runs over.
    EXPECT_EQ(b[4], 4);
    EXPECT_EQ(b[5], 0xAA);
    EXPECT_EQ(b[8], 0xDD);
    EXPECT_EQ(b[9], 9);
    EXPECT_EQ(b[99], 99);
    EXPECT_EQ(b[100], 0xEE);
}

TEST(ByteStreamRead, sizeOfATenByteFileLeavesThePositionAlone)
{
    t::writeFile("ten.bin", t::Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    auto s = ByteStream::openFile("ten.bin", kRead);
    ASSERT_NE(s, nullptr);
    // One byte is read first, so a size query that lost the position would show in tell and in the
    // next read.
    EXPECT_EQ(s->r8(), 0);
    EXPECT_EQ(s->size(), 10);
    EXPECT_EQ(s->tell(), 1);
    EXPECT_EQ(s->r8(), 1);
}

TEST(ByteStreamRead, readsAcrossBufferEndsAndStopsAtTheEnd)
{
    t::Bytes data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 7);
    ByteStream s(std::make_unique<MemTarget>(data), false, 256);
    t::Bytes got(300);
    // 300 bytes need more than one fill of the 256-byte buffer.
    EXPECT_EQ(s.read(got.data(), 300), 300u);
    EXPECT_EQ(got[299], data[299]);
    t::Bytes big(5000);
    EXPECT_EQ(s.read(big.data(), big.size()), 5000u);  // straight into the destination
    // The second read starts at 300, so its last byte is number 300 + 4999 = 5299.
    EXPECT_EQ(big[4999], data[5299]);
    EXPECT_EQ(s.seek(9998, 0), 9998);
    // Only two of the 10000 bytes are left: the read gives the short count and sets the end flag,
    // which the next seek clears.
    EXPECT_EQ(s.read(got.data(), 10), 2u);
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.seek(0, 0), 0);
    EXPECT_FALSE(s.eof());
    EXPECT_EQ(s.rb32(), (uint32_t)data[0] << 24 | (uint32_t)data[1] << 16 | (uint32_t)data[2] << 8 | data[3]);
    // 5 is not a valid seek origin.
    EXPECT_EQ(s.seek(0, 5), -1);
}

TEST(DynBuffer, growsByHalfPlusOneAndKeepsItsBytes)
{
    MemTarget m;
    uint8_t one = 0x11;
    m.write(&one, 1);
    // Capacity c grows to c + c / 2 + 1, so the first byte takes it from 0 to 1. Below, 1064 is
    // still too small for 1501 bytes, and the next step gives 1064 + 532 + 1 = 1597.
    EXPECT_EQ(m.capacity(), 1u);
    t::Bytes big(1500, 0x22);
    m.write(big.data(), (int)big.size());
    // 1 -> 2 -> 4 -> 7 -> 11 -> ... -> 1597
    EXPECT_EQ(m.capacity(), 1597u);
    EXPECT_EQ(m.size(), 1501);
    t::Bytes b = m.take();
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(b[1500], 0x22);
}

TEST(Bits, writerAndReaderAgree)
{
    // Starts with all bits set, so the zeros checked below must have been written by the writer.
    uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    BitWriter w(out, 4);
    // The fields 00010, 0100, 0010 and 000 fill exactly 16 bits: 00010010 00010000, which is 12
    // 10.
    w.put(5, 2);
    w.put(4, 4);
    w.put(4, 2);
    w.put(3, 0);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x10);
    BitReader r(out, 2);
    EXPECT_EQ(r.get(5), 2u);
    EXPECT_EQ(r.get(4), 4u);
    // Reads the last two fields at once: 0010 and 000 make 0010000, or 0x10.
    EXPECT_EQ(r.get(7), 0x10u);
    // All 16 bits are used up. A single bit can report that with -1, whereas get returns an
    // unsigned value and gives zero.
    EXPECT_EQ(r.get1(), -1);
    EXPECT_EQ(r.get(3), 0u);  // past the end reads as zero
}

}  // namespace
